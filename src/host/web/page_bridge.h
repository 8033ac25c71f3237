// The run's side of the page: the worker's script (site/worker.js) answers these calls over
// the transport the page chose, shared memory or messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::web {

// A picture for the canvas: width x height pixels, bytes R, G, B, A.
void page_frame(const uint32_t* rgba, int width, int height);
// False while the page has not drawn the last picture yet (where it draws them, at the display's
// rate).
bool page_wants_picture();
// Sound for the page's output: interleaved stereo 16-bit.
void page_audio(const int16_t* interleaved, size_t frames);
// The run's time on the worker's clock: milliseconds since the run began, pauses left out.
double page_now();
// Sleeps until the run's time reaches `ms`, or less when input comes or the page pauses or
// resumes. The worker's stack is unwound meanwhile over messages, so its messages get through,
// and after a picture was drawn, so that it reaches the screen.
void page_sleep_until(double ms);
// True while the page holds the run.
bool page_paused();

// One event from the page's input: a key (a named key in `name` as key scripts name them, or
// the character typed in `a`), the mouse at a fraction (a, b) / kMouseScale of the picture, or
// the mouse buttons in `a`.
struct PageInput {
  // kSeek: to retrace `a`, `b` 1 when the page is paused; kPlay: the page plays on after a pause.
  enum Kind : int32_t { kNone = 0, kKey = 1, kMouse = 2, kButtons = 3, kSeek = 4, kPlay = 5 };
  int32_t kind = kNone, a = 0, b = 0;
  char name[20] = {};
};
inline constexpr double kMouseScale = 1 << 20;
bool page_next_input(PageInput& event);

void page_retraces(uint64_t retraces);
// The timeline (site/timeline.js): the scenes as JSON ([{"retrace": N, "name": "..."}, ...]) with
// the length of the run they outline; the overlay's figures (music -1 while not known, the
// 768 DAC bytes, the cycling entries first..first+count-1); the moment a seek arrived at, with
// its frame hash as `zolktool run --hashes` writes it.
void page_scenes(const std::string& json, uint64_t total);
void page_info(uint64_t retrace, const std::string& seconds, int music, int x, int y,
               const std::string& hot_spot, const uint8_t* dac, int cycling_first, int cycling_count);
void page_moment(uint64_t retrace, const std::string& seconds, const std::string& hash);
// The program waits for a key on its message (its German text on the screen): `meaning` says
// in English what the message means ("" when it is none of the program's known messages).
void page_waiting(const std::string& meaning);
// The end of the run: exit code, retraces, the frame hashes as `zolktool run --hashes` writes
// them, the text screen it left (UTF-8 rows, one per line) and what its ending means in
// English ("" for a normal end).
void page_result(int exit_code, uint64_t retraces, const std::string& hashes, const std::string& text,
                 const std::string& meaning);
void page_error(const std::string& message);

}  // namespace host::web
