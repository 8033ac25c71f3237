// zolktool demo DIR: writes the demo media set.
#include <cstdio>

#include "media/demo_media.h"
#include "tools/command.h"

namespace tools {

int cmd_demo(const Args& args) {
  if (wants_help(args)) {
    std::printf(
        "usage: zolktool demo DIR\n"
        "\n"
        "Writes a complete media set of our own making into DIR: the intro song and speech,\n"
        "the animations, the title picture, pointers and text sheets (as loose files in songs/,\n"
        "samples/ and introgra/), ZOLKVAR.DAT (SB_IO 220h, SB_INT 7, MUSIK 1) and the pack\n"
        "zolkdata.PC holding all media. Run the program in DIR afterwards: cd DIR && zolk\n"
        "The speech is espeak-ng's German voice where espeak-ng is installed, otherwise our\n"
        "own formant synthesis.\n");
    return 0;
  }
  if (args.size() != 1) throw UsageError("give one directory");
  media::DemoWriteResult result = media::write_demo_media(args[0]);
  for (const auto& path : result.written) std::printf("%s/%s\n", args[0].c_str(), path.c_str());
  std::printf("speech: %s\n", result.speech_engine.c_str());
  return 0;
}

}  // namespace tools
