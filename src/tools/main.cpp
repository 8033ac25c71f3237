// zolktool: authoring tools, the demo media generator and the headless run of the program.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>

#include "media/printable.h"
#include "platform/console.h"
#include "tools/command.h"
#include "zolk_version.h"

namespace tools {

// Looks at every argument, not just the first, so a help flag placed after other arguments, or
// after a "--", also counts.
bool wants_help(const Args& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

namespace {

// Both the usage text and main's dispatch run over this table, so a new row is enough to make a
// command listed and callable. Rows print in this order, with names padded to 8 columns; a longer
// name would push its summary out of line.
constexpr Command kCommands[] = {
    {"run", "run the program headless on a game directory", cmd_run},
    {"vars", "write or list a ZOLKVAR.DAT configuration file", cmd_vars},
    {"pack", "create, list or extract a zolkdata.PC resource pack", cmd_pack},
    {"image", "encode an indexed PNG as a PKSC image, or draw one as the program does", cmd_image},
    {"gra", "build a sprite sheet from PNGs, or unpack one", cmd_gra},
    {"ani", "build an animation from PNG frames, or unpack one", cmd_ani},
    {"pic", "encode, decode or unpack a PIC picture", cmd_pic},
    {"song", "build the song from a standard MIDI file, or export one as MIDI", cmd_song},
    {"voice", "encode any sound file as the speech sample, or decode one", cmd_voice},
    {"check", "read a game directory as the program does and report every problem", cmd_check},
    {"inspect", "list a game directory's files, images and findings as JSON", cmd_inspect},
    {"demo", "write the demo media set (all media, ZOLKVAR.DAT, zolkdata.PC) into a directory", cmd_demo},
    {"icon", "write the program's icon in the hicolor sizes into a directory", cmd_icon},
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: zolktool COMMAND [ARGS]   (zolktool COMMAND --help for details)\n"
               "       zolktool --version\n\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
}

}  // namespace
}  // namespace tools

namespace {

// The one place a command's exceptions end: a message naming the command, and the exit code
// of the kind of error. No exception leaves main.
int run_command(const tools::Command& c, const tools::Args& args) {
  // The order of the handlers matters: std::bad_alloc derives from std::exception and would never
  // reach its own message if it came second. Messages pass through printable because they can
  // quote arguments or paths.
  try {
    return c.run(args);
  } catch (const tools::UsageError& e) {
    std::fprintf(stderr, "zolktool %s: %s (zolktool %s --help)\n", c.name, media::printable(e.what()).c_str(),
                 c.name);
    // Only a usage error returns here; the other handlers fall through to kExitFailure below.
    return tools::kExitUsage;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zolktool %s: out of memory\n", c.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zolktool %s: %s\n", c.name, media::printable(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "zolktool %s: unexpected failure\n", c.name);
  }
  return tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the first output, since every path below may print.
  platform::set_up_console();
  if (argc < 2) {
    // A call without a command is an error, so the text goes to standard error; asked for with
    // --help, the same text goes to standard output with exit code 0.
    tools::usage(stderr);
    return tools::kExitUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    tools::usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zolktool %s\n", kZolkVersion);
    return 0;
  }
  for (const auto& c : tools::kCommands) {
    // The command sees only what follows its name: "zolktool pack list A.PC" hands cmd_pack the
    // two arguments "list" and "A.PC".
    if (std::strcmp(argv[1], c.name) == 0) return run_command(c, tools::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "zolktool: unknown command '%s'\n", media::printable(argv[1]).c_str());
  tools::usage(stderr);
  return tools::kExitUsage;
}
