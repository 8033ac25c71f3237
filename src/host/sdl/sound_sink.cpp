#include "host/sdl/sound_sink.h"

#include <cstdlib>
#include <cstring>

#include "host/sdl/sdl_queue_sink.h"

#if ZOLK_HAVE_PULSE
#include "host/sdl/pulse_stream.h"
#endif

namespace host::sdl {

std::unique_ptr<SoundSink> open_sound_sink(uint32_t rate_hz, std::string* error) {
#if ZOLK_HAVE_PULSE
  // SDL would take PulseAudio when no driver is named, or that one.
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (!driver || !*driver || std::strcmp(driver, "pulseaudio") == 0) {
    std::string pulse_error;
    if (auto stream = PulseStream::open(rate_hz, &pulse_error)) return stream;
  }
#endif
  return SdlQueueSink::open(rate_hz, error);
}

}  // namespace host::sdl
