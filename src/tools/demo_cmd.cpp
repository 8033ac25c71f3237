// zolktool demo DIR: writes the demo media set.
#include <cstdio>
#include <filesystem>

#include "media/demo_media.h"
#include "platform/utf8.h"
#include "tools/command.h"

namespace tools {

// Help is answered before the arguments are checked, so it works without a directory. Both
// refusals come before write_demo_media is called, so a refused run writes nothing.
int cmd_demo(const Args& args) {
  if (wants_help(args)) {
    std::printf(
        "usage: zolktool demo DIR [--force]\n"
        "\n"
        "Writes a complete media set of our own making into DIR: the intro song and speech,\n"
        "the animations, the title picture, pointers and text sheets (as loose files in songs/,\n"
        "samples/ and introgra/), ZOLKVAR.DAT (SB_IO 220h, SB_INT 7, MUSIK 1) and the pack\n"
        "zolkdata.PC holding all media. Run the program in DIR afterwards: cd DIR && zolk\n"
        "The speech is espeak-ng's German voice where espeak-ng is installed, otherwise our\n"
        "own formant synthesis.\n"
        "DIR must be new or empty: a directory that holds files is refused, since the set would\n"
        "overwrite them (your edits among them), unless --force is given.\n");
    return 0;
  }
  Args rest = args;
  // std::erase returns how many it removed, so --force may stand before or after the directory,
  // and more than once.
  const bool force = std::erase(rest, std::string("--force")) > 0;
  // What is left has to be the directory alone. A word starting with "--" is refused, so a
  // mistyped option does not become a directory's name.
  if (rest.size() != 1 || rest[0].rfind("--", 0) == 0) throw UsageError("give one directory");
  const std::string& dir = rest[0];
  const std::filesystem::path at = platform::path_from_utf8(dir);
  std::error_code ec;
  // A path that does not exist yet goes straight to the writing. The overloads with ec report
  // through it instead of throwing; is_empty returns false on an error, so a directory that cannot
  // be listed is refused like one holding files.
  if (!force && std::filesystem::exists(at, ec)) {
    if (!std::filesystem::is_directory(at, ec))
      throw ToolError("'" + dir + "' exists and is not a directory");
    if (!std::filesystem::is_empty(at, ec))
      throw ToolError("'" + dir +
                      "' already holds files, which the demo set would overwrite; choose a new or empty " +
                      "directory, or give --force");
  }
  media::DemoWriteResult result = media::write_demo_media(at);
  for (const auto& path : result.written) std::printf("%s/%s\n", dir.c_str(), path.c_str());
  std::printf("speech: %s\n", result.speech_engine.c_str());
  return 0;
}

}  // namespace tools
