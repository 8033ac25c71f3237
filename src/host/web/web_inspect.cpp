// The page's inspect: the files the page wrote under /game read, checked and listed by the same
// code as zolktool inspect --json (tools/inspect.h), so both give the same JSON; the song played
// as zolktool song render plays it, the speech decoded as zolktool voice decode decodes it, and
// either saved as the WAV file those commands write.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/cmf_reader.h"
#include "media/midi_writer.h"
#include "media/voc_reader.h"
#include "media/wav_bytes.h"
#include "tools/check_rules.h"
#include "tools/inspect.h"
#include "tools/media_set.h"
#include "tools/song_render.h"

// arg: the program's first argument ("" for none). The JSON stays valid until the next call;
// a failure gives {"error": "..."}.
namespace {

tools::MediaSet inspected;  // the set the last zolk_web_inspect read, for zolk_web_inspect_screen
tools::RenderedSong song;   // the last song played
media::VocSound speech;     // the last speech decoded

std::string error_json(const std::exception& e) {
  std::string text;
  for (char c : std::string(e.what()))
    text += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return "{\"error\":\"" + text + "\"}\n";
}

const std::vector<uint8_t>* bytes_of(const char* path) {
  for (const tools::ReadFile& f : inspected.files)
    if (f.path == (path ? path : "") && f.origin != tools::ReadFile::Origin::kMissing) return &f.bytes;
  return nullptr;
}

std::string address(const void* at) { return std::to_string(reinterpret_cast<uintptr_t>(at)); }

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* zolk_web_inspect(const char* arg) {
  static std::string json;
  pc::MachineConfig machine;
  machine.game_dir = "/game";
  machine.synthesize_audio = false;
  std::vector<std::string> args;
  if (arg && *arg) args.emplace_back(arg);
  try {
    inspected = tools::read_media_set(machine, args);
    json = tools::inspect_json(inspected, tools::check_media_set(inspected));
  } catch (const std::exception& e) {
    json = error_json(e);
  }
  return json.c_str();
}

// The screen image `index` of `path` is drawn into (as inspect hashes it): 64000 pixels, then
// the 768 bytes of its 6-bit palette; null when the inspected set has no such image. Valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* zolk_web_inspect_screen(const char* path, int index) {
  static std::vector<uint8_t> screen;
  std::vector<uint8_t> pixels;
  media::DacPalette palette{};
  try {
    if (!tools::inspect_screen(inspected, path ? path : "", index, pixels, palette)) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  screen = std::move(pixels);
  screen.insert(screen.end(), palette.begin(), palette.end());
  return screen.data();
}

// The song `path` of the inspected set as a standard MIDI file, as zolktool song export writes
// it; its size goes to *size_bytes (0, and null, when it is no song).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* zolk_web_inspect_midi(const char* path, int* size_bytes) {
  static std::vector<uint8_t> midi;
  *size_bytes = 0;
  for (const tools::ReadFile& f : inspected.files) {
    if (f.path != (path ? path : "") || f.origin == tools::ReadFile::Origin::kMissing) continue;
    try {
      midi = media::write_midi(media::read_cmf(f.bytes));
    } catch (const std::exception&) {
      return nullptr;
    }
    *size_bytes = static_cast<int>(midi.size());
    return midi.data();
  }
  return nullptr;
}

// The song `path` of the inspected set played as the program plays it (tools/song_render.h) at
// `rate_hz`: {"rate", "frames", "at" (the address of its interleaved 16-bit stereo samples),
// "seconds" (until the driver ended it), "cut", "lanes": [name], "notes": [[lane, key, start s,
// end s]]}, or {"error"}. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zolk_web_inspect_song(const char* path, int rate_hz) {
  static std::string json;
  const std::vector<uint8_t>* bytes = bytes_of(path);
  try {
    if (!bytes) throw std::runtime_error("no such song in the set");
    song = tools::render_song(*bytes, static_cast<uint32_t>(rate_hz));
  } catch (const std::exception& e) {
    song = {};
    return (json = error_json(e)).c_str();
  }
  char number[64];
  json = "{\"rate\":" + std::to_string(song.rate_hz) +
      ",\"frames\":" + std::to_string(song.stereo.size() / 2) + ",\"at\":" + address(song.stereo.data());
  std::snprintf(number, sizeof number, ",\"seconds\":%.6f,\"cut\":%s,\"lanes\":[", song.song_seconds,
                song.cut ? "true" : "false");
  json += number;
  for (int lane = 0; lane < tools::kSongLanes; ++lane)
    json += std::string(lane ? "," : "") + "\"" + tools::song_lane_name(lane) + "\"";
  json += "],\"notes\":[";
  for (size_t i = 0; i < song.notes.size(); ++i) {
    const tools::SongNote& n = song.notes[i];
    std::snprintf(number, sizeof number, "%s[%d,%d,%.6f,%.6f]", i ? "," : "", n.lane, n.key, n.start_s,
                  n.end_s);
    json += number;
  }
  json += "]}";
  return json.c_str();
}

// The speech `path` of the inspected set decoded as zolktool voice decode decodes it: {"rate",
// "frames", "at" (the address of its 16-bit mono samples)}, or {"error"}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zolk_web_inspect_speech(const char* path) {
  static std::string json;
  const std::vector<uint8_t>* bytes = bytes_of(path);
  try {
    if (!bytes) throw std::runtime_error("no such speech in the set");
    speech = media::read_voc_sound(*bytes);
  } catch (const std::exception& e) {
    speech = {};
    return (json = error_json(e)).c_str();
  }
  json = "{\"rate\":" + std::to_string(speech.rate_hz) +
      ",\"frames\":" + std::to_string(speech.samples.size()) + ",\"at\":" + address(speech.samples.data()) +
      "}";
  return json.c_str();
}

// The last song (`which` 0) or speech (1) as a WAV file, as zolktool song render and voice
// decode write it; its size to *size_bytes. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* zolk_web_inspect_wav(int which, int* size_bytes) {
  static std::vector<uint8_t> wav;
  wav = which == 0 ? media::wav_bytes(song.stereo.data(), song.stereo.size() / 2, 2, song.rate_hz)
                   : media::wav_mono_bytes(speech.samples, speech.rate_hz);
  *size_bytes = static_cast<int>(wav.size());
  return wav.data();
}

// How the animation `path` of the inspected set plays frame by frame (tools::inspect_pacing):
// {"as": the name it is played as, "retraces": [for each listed frame]}. Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zolk_web_inspect_pacing(const char* path) {
  static std::string json;
  const tools::FramePacing pacing = tools::inspect_pacing(inspected, path ? path : "");
  json = "{\"as\":\"" + pacing.played_as + "\",\"retraces\":[";
  for (size_t i = 0; i < pacing.retraces.size(); ++i)
    json += (i ? "," : "") + std::to_string(pacing.retraces[i]);
  json += "]}";
  return json.c_str();
}

// The animation `path` of the inspected set as an animated GIF (tools::inspect_gif); its size to
// *size_bytes (0, and null, when it has no frames). Valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* zolk_web_inspect_gif(const char* path, int* size_bytes) {
  static std::vector<uint8_t> gif;
  *size_bytes = 0;
  try {
    gif = tools::inspect_gif(inspected, path ? path : "");
  } catch (const std::exception&) {
    return nullptr;
  }
  if (gif.empty()) return nullptr;
  *size_bytes = static_cast<int>(gif.size());
  return gif.data();
}
