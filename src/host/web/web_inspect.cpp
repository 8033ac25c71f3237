// The page's inspect: the files the page wrote under /game read, checked and listed by the same
// code as zolktool inspect --json (tools/inspect.h), so both give the same JSON.
#include <emscripten.h>

#include <exception>
#include <string>
#include <vector>

#include "media/cmf_reader.h"
#include "media/midi_writer.h"
#include "tools/check_rules.h"
#include "tools/inspect.h"
#include "tools/media_set.h"

// arg: the program's first argument ("" for none). The JSON stays valid until the next call;
// a failure gives {"error": "..."}.
namespace {

tools::MediaSet inspected;  // the set the last zolk_web_inspect read, for zolk_web_inspect_screen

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
    std::string text;
    for (char c : std::string(e.what()))
      text += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    json = "{\"error\":\"" + text + "\"}\n";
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
