// zolktool inspect GAMEDIR --json: the set as outside tools and the page see it (tools/inspect.h).
#include <cstdio>

#include "tools/check_cmd.h"
#include "tools/check_rules.h"
#include "tools/inspect.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool inspect [--cwd DOSPATH] [--memory KIB] GAMEDIR --json [-- ARG]\n"
    "Reads GAMEDIR as check does and writes one JSON object to standard output: for every file\n"
    "the program reads its path, origin (pack, loose or missing), size, kind, what it holds and\n"
    "check's findings about it; for every image the program draws (each animation frame, the\n"
    "sheets' images, the title picture) its index, size and hash -- the frame hash that run\n"
    "--hashes writes, over the 320 x 200 screen it is drawn into at its place on black, in the\n"
    "palette it is shown in (animation frames over the ones before, as the players draw them;\n"
    "v2intro6's and the sheets' alone; pointers in the title's palette, zoomed images in\n"
    "v2intro6.ani's); then the findings about the set as a whole. The program is not run.\n"
    "  --cwd DOSPATH, --memory KIB   as for check\n";

}  // namespace

// Returns 0 whenever the JSON was written, whatever problems the findings name, so a caller has to
// read the output to learn the state of the set. Help is answered before the arguments are parsed
// and so needs no GAMEDIR.
int cmd_inspect(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::vector<bool> set;
  // One entry of set answers for each flag in the list, so set[0] stands for --json.
  const CheckTarget t = parse_check_target(args, {"--json"}, &set);
  // Thrown before read_media_set runs; run_command in main.cpp turns it into the usage exit code.
  if (!set[0]) throw UsageError("inspect writes JSON only: give --json");
  const MediaSet media = read_media_set(t.machine, t.program_args);
  // The check runs on the same media object that is listed, so findings and files agree.
  std::fputs(inspect_json(media, check_media_set(media)).c_str(), stdout);
  return 0;
}

}  // namespace tools
