// The pieces of the demo media set, each made procedurally (see demo_media.h for the whole).
#pragma once

#include <cstdint>
#include <vector>

#include "media/indexed_image.h"

namespace media::demo {

using Bytes = std::vector<uint8_t>;

inline constexpr int kBandWidth = 320;
inline constexpr int kBandHeight = 112;  // rows 32..143 of the screen

// An AniFile whose frame 1 is whole and every later frame holds only what changed since the
// one before (the players draw each frame over its predecessor).
Bytes delta_ani(const DacPalette& palette, const std::vector<IndexedImage>& frames);

// The intro's four animations.
Bytes intro1_harbour();  // night harbour; entries 246..254 light stars, water and lamps
Bytes intro2_sunrise();
Bytes intro3_rocket();  // 44 frames; frames 32..39, shown slower, are the burst
Bytes intro5_logo();    // its last frame is the picture the title screen cuts in over

// The palette of v2intro5 and of the title picture (the title fades in with v2intro5's).
DacPalette title_palette();
// Frame k (0-based) of v2intro5, band-sized; the last, kLogoFrames - 1, is the finished logo.
inline constexpr int kLogoFrames = 14;
IndexedImage logo_frame(int k);

// Title screen: the picture (with the three buttons over the hot-spots) and the pointers.
Bytes title_picture();
Bytes pointer_sheet();

// Showcases and credits: the corner ornament and backdrop animations (same frame count)
// and the text and picture sheets, all in the corner animation's palette.
Bytes corner_ornament();
Bytes backdrop();
Bytes showcase_sheet_lbs();
Bytes showcase_sheet_adg();
Bytes credits_sheet_txt();
Bytes credits_sheet_crd();

// Sound: the intro song and the spoken introduction.
Bytes intro_song();
// `speech_engine` says what made the speech: "espeak-ng" or "own formant synthesis".
Bytes intro_speech(const char** speech_engine);

}  // namespace media::demo
