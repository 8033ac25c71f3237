// An animation played by the program's own players on a machine of its own, retrace by
// retrace, as the intro plays the file it stands for: frame pacing, colour cycling and fades.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/vga.h"

namespace tools {

// Which of the intro's animations the file is played as.
enum class PlayedAs {
  kIntro1,  // v2intro1: first frame faded in while cycling, the tail, 6 retraces a frame cycling, fade-out
  kIntro2,  // v2intro2: palette at once, 7 retraces a frame, fade-out (cycling off from here on)
  kIntro3,  // v2intro3: palette at once, 4 retraces a frame (8 for frames 32..39), fade-out
  kIntro5,  // v2intro5: faded in, 10 retraces a frame; the title follows
};

// Which one `name` ("v2intro1" ...) stands for. Throws UsageError for an unknown `name`.
PlayedAs played_as(const std::string& name);
// The name a file named `stem` is played as by default: its own when it is one of those, else
// v2intro2 (its plain pacing).
std::string default_played_as(const std::string& stem);

// The retraces frame `k` (from 1) stays on the screen while the player of `as` plays the file.
int frame_retraces(PlayedAs as, int k);

// Plays `ani` from a black mode 13h screen; `on_retrace` receives the screen and DAC as shown
// at the start of every retrace until the player (and its fade) is done. Throws ToolError for
// a file that is no animation.
void play_as_program(const std::vector<uint8_t>& ani, PlayedAs as,
                     const std::function<void(const pc::Frame&)>& on_retrace);

}  // namespace tools
