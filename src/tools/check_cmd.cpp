// zolktool check GAMEDIR: reads a media set as the program does and reports, file by file,
// what it finds, where from, and every problem; then runs the program on it headless to the
// end, so that the exit code says whether the program ends normally on that machine.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/headless/headless_run.h"
#include "host/program_message.h"
#include "media/printable.h"
#include "tools/check_cmd.h"
#include "tools/check_rules.h"
#include "tools/command.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool check [--cwd DOSPATH] [--memory KIB] GAMEDIR [-- ARG]\n"
    "Reads GAMEDIR as the program does -- ZOLKVAR.DAT (after ARG, the program's first argument)\n"
    "as a loose file, then every medium from zolkdata.PC when the pack holds it, else loose --\n"
    "and lists each file with its origin and contents, then one line per problem:\n"
    "  error:   the program stops, or draws outside an image's place\n"
    "  warning: the program runs, but shows or plays something other than the file suggests\n"
    "  note:    worth knowing (cycling entries, memory per stage)\n"
    "Then it runs the program headless on GAMEDIR without input (intro, title screen, credits)\n"
    "and reports how it ended. Exit code 0 only when there is no error and that run ends\n"
    "normally; 1 otherwise (64 for a usage error).\n"
    "  --cwd DOSPATH   the DOS directory GAMEDIR is mounted as (default C:\\), as in run\n"
    "  --memory KIB    conventional memory (default 640)\n";

constexpr uint64_t kRehearsalRetraces = 300000;  // over an hour of the program's time

const char* label(Finding::Level l) {
  switch (l) {
    case Finding::Level::kError:
      return "error";
    case Finding::Level::kWarning:
      return "warning";
    default:
      return "note";
  }
}

}  // namespace

// Walks the arguments once, left to right. set doubles as the permission for flags: with a null
// pointer even a listed flag is refused as an unknown option.
CheckTarget parse_check_target(const Args& args, const std::vector<std::string>& flags,
                               std::vector<bool>* set) {
  CheckTarget t;
  pc::MachineConfig& machine = t.machine;
  std::vector<std::string>& program_args = t.program_args;
  std::string& game_dir = t.game_dir;
  if (set) set->assign(flags.size(), false);
  {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Steps i on to the option's value, so the loop does not see it as an argument of its own.
      // The value is taken as it stands, even when it begins with a dash.
      auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
        return args[++i];
      };
      if (a == "--") {
        // The rest belongs to the program and is copied unread, so options after -- are not
        // interpreted here.
        program_args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
        break;
      } else if (a == "--cwd") {
        // Mount point and current directory are set together, so the program starts in the
        // directory GAMEDIR appears as.
        machine.dos_mount = machine.dos_cwd = value();
      } else if (a == "--memory") {
        machine.conventional_kib =
            static_cast<uint32_t>(parse_numbers(value(), ',', 1, 64, 640, "--memory")[0]);
      } else if (auto f = std::find(flags.begin(), flags.end(), a); f != flags.end() && set) {
        (*set)[static_cast<size_t>(f - flags.begin())] = true;
      } else if (!a.empty() && a[0] == '-') {
        // Reached once the known options have been ruled out; the test comes before the GAMEDIR
        // one so that a mistyped option is not taken for a directory.
        throw UsageError("unknown option '" + a + "'");
      } else if (game_dir.empty()) {
        game_dir = a;
      } else {
        throw UsageError("more than one GAMEDIR ('" + a + "'); program arguments go after --");
      }
    }
    if (game_dir.empty()) throw UsageError("GAMEDIR is missing");
    // With an error code, a path that cannot be examined counts as no directory and ends in the
    // usage error instead of a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(game_dir, ec))
      throw UsageError("GAMEDIR '" + game_dir + "' is not a directory");
  }
  machine.game_dir = game_dir;
  machine.synthesize_audio = false;
  return t;
}

// Two separate judgements are made on the same machine settings: the rules look at the files, and
// a headless run looks at what the program does with them. OK needs both to pass.
int cmd_check(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  CheckTarget t = parse_check_target(args, {});
  pc::MachineConfig& machine = t.machine;
  const std::vector<std::string>& program_args = t.program_args;
  const std::string& game_dir = t.game_dir;

  // The rules come first so that the run's outcome can be compared with what they found.
  CheckResult result = check_media_set(read_media_set(machine, program_args));
  host::HeadlessOptions o;
  o.machine = machine;
  o.program_args = program_args;
  // The bound lets the command finish even when the program does not.
  o.max_retraces = kRehearsalRetraces;
  const host::HeadlessResult run = host::run_headless(o);

  // The rules above should have named the cause; when the run misbehaves anyway, the error
  // names what the program's own message names, so a NOT OK never stands without a reason.
  const bool run_ok = !run.stopped && run.exit_code == 0;
  if (!run_ok && !result.has_errors()) {
    std::string file;
    // Takes the text before the German message as the file name: 'X.ANI: Datei fehlerhaft' gives
    // 'X.ANI'. A later matching row replaces an earlier one, and without a match file stays empty.
    for (const auto& row : host::message_lines(run.text_screen))
      for (const char* tail : {": Datei nicht gefunden", ": Datei fehlerhaft"})
        if (const size_t at = row.find(tail); at != std::string::npos) file = row.substr(0, at);
    result.findings.push_back({Finding::Level::kError, file,
                               run.stopped
                                   ? "the run had not ended after " + std::to_string(run.retraces) +
                                       " retraces, and no rule above says why; please report this set"
                                   : host::program_message_meaning(run.exit_code, run.text_screen, game_dir) +
                                       " (no rule above predicted it; please report this set)"});
  }
  std::printf("%s, mounted as %s, %u KiB:\n", media::printable(game_dir).c_str(), machine.dos_cwd.c_str(),
              machine.conventional_kib);
  for (const auto& f : result.files)
    std::printf("  %-24s %-8s %s\n", media::printable(f.path).c_str(), f.origin.c_str(),
                media::printable(f.what).c_str());
  // Counted after the finding above may have been added, so the totals include it.
  size_t errors = 0, warnings = 0;
  for (const auto& f : result.findings) {
    // A comparison adds 1 or 0, so notes count in neither total.
    errors += f.level == Finding::Level::kError;
    warnings += f.level == Finding::Level::kWarning;
    std::printf("%s: %s%s%s\n", label(f.level), media::printable(f.file).c_str(), f.file.empty() ? "" : ": ",
                media::printable(f.text).c_str());
  }
  const double seconds = static_cast<double>(run.retraces) / 70.086;
  if (run.stopped) {
    std::printf("run: the program had not ended after %llu retraces\n",
                static_cast<unsigned long long>(run.retraces));
  } else if (run.exit_code == 0) {
    std::printf(
        "run: without input the program ran to a normal end (exit code 0) after %llu retraces (%.1f s)\n",
        static_cast<unsigned long long>(run.retraces), seconds);
  } else {
    std::string message;
    // Joins the rows that hold text with a slash: 'A', '' and 'B' become 'A / B'.
    for (const auto& row : run.text_screen)
      if (!row.empty()) message += (message.empty() ? "" : " / ") + row;
    std::printf("run: the program stopped with exit code %d after %llu retraces: %s\n", run.exit_code,
                static_cast<unsigned long long>(run.retraces), media::printable(message).c_str());
  }
  // Warnings leave the verdict alone; a set with warnings and a normal run still returns 0.
  const bool ok = errors == 0 && !run.stopped && run.exit_code == 0;
  std::printf("%s: %zu error(s), %zu warning(s)\n", ok ? "OK" : "NOT OK", errors, warnings);
  return ok ? 0 : 1;
}

}  // namespace tools
