// The page's inspect: the files the page wrote under /game read, checked and listed by the same
// code as zolktool inspect --json (tools/inspect.h), so both give the same JSON.
#include <emscripten.h>

#include <exception>
#include <string>

#include "tools/check_rules.h"
#include "tools/inspect.h"
#include "tools/media_set.h"

// arg: the program's first argument ("" for none). The JSON stays valid until the next call;
// a failure gives {"error": "..."}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zolk_web_inspect(const char* arg) {
  static std::string json;
  pc::MachineConfig machine;
  machine.game_dir = "/game";
  machine.synthesize_audio = false;
  std::vector<std::string> args;
  if (arg && *arg) args.emplace_back(arg);
  try {
    const tools::MediaSet set = tools::read_media_set(machine, args);
    json = tools::inspect_json(set, tools::check_media_set(set));
  } catch (const std::exception& e) {
    std::string text;
    for (char c : std::string(e.what()))
      text += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    json = "{\"error\":\"" + text + "\"}\n";
  }
  return json.c_str();
}
