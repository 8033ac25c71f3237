// A small synthetic media set for the whole program: every file the intro, the title screen
// and the credits read, made with our own encoders and kept small so that a whole run
// decodes in a few milliseconds. The frame counts are parameters, so tests can compute the
// run's retraces from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/indexed_image.h"
#include "media/pack_builder.h"
#include "media/zolkvar.h"

namespace media {

struct TestMediaSpec {
  // Frames of each animation (the table has frames + 2 entries).
  uint16_t intro1_frames = 3;
  uint16_t intro2_frames = 3;
  uint16_t intro3_frames = 41;  // enough to reach the slow frames 32..39
  uint16_t intro5_frames = 2;
  uint16_t corner_frames = 3;    // v2intro6
  uint16_t backdrop_frames = 3;  // v2intro7; at least corner_frames
  // The speech sample: 8-bit mono samples at the given rate.
  uint32_t speech_samples = 2000;
  uint32_t speech_rate_hz = 10000;
  bool with_song = true;  // songs/v2intro.cmf
  std::vector<ConfigVar> config = {{"SB_IO", 0x220}, {"SB_INT", 7}, {"MUSIK", 1}};
  // Members in the resource pack zolkdata.PC instead of loose files (ZOLKVAR.DAT stays loose).
  bool packed = false;
};

// The media files, by their relative path ('/'-separated), ZOLKVAR.DAT included.
std::vector<PackSource::File> build_test_media(const TestMediaSpec& recipe = {});
// Writes the set into `dir` (creating sub-directories), loose or packed as the recipe says.
void write_test_media(const std::filesystem::path& dir, const TestMediaSpec& recipe = {});
// The same with files built before (build_test_media of the same recipe).
void write_test_media(const std::filesystem::path& dir, const TestMediaSpec& recipe,
                      const std::vector<PackSource::File>& files);

// The palette of each synthetic animation, by its number in the name (1, 2, 3, 5, 6, 7), and
// of the title picture.
DacPalette test_anim_palette(int number);
DacPalette test_picture_palette();
// The title picture's pixels.
IndexedImage test_picture();

}  // namespace media
