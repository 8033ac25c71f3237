/*
 * Recognises the German message on the program's last text screen and explains it in English.
 * Blank rows are dropped, the remaining lines are matched from the top against a few patterns, and
 * the first conclusive match decides. If none fits, the explanation falls back to the exit code.
 * The report puts the original lines and this explanation together.
 */
#include "host/program_message.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace host {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The part of a DOS path after its last separator.
std::string base_name(const std::string& path) {
  // The colon counts as a separator too, so "C:ZOLKVAR.DAT" gives "ZOLKVAR.DAT". A path without
  // any separator is returned whole.
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Most patterns settle the meaning at once, but the two memory figures stand on separate lines, so
// they are collected and judged after the loop. A conclusive line further down therefore still
// wins over them.
std::string meaning_of(const std::vector<std::string>& lines, int exit_code, const std::string& game_dir) {
  static const std::regex not_found(R"((.*): Datei nicht gefunden)");
  static const std::regex damaged(R"((.*): Datei fehlerhaft)");
  // The pattern works on bytes, so .{1,2} accepts the umlaut as one byte or as the two of UTF-8.
  static const std::regex memory(R"(Ben.{1,2}tigter Speicher: (\d+) Bytes)");
  static const std::regex available(R"(Vorhandener Speicher: (\d+) Bytes)");
  static const std::regex variable(R"re(Variable "(.*)" in "ZOLKVAR.DAT" nicht gefunden)re");
  static const std::regex division(R"(Division durch 0 bei (\S+))");
  std::string needed, left;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, not_found)) {
      const std::string name = m[1].str();
      // A missing ZOLKVAR.DAT, in whatever case and behind whatever path, means the folder is
      // wrong, not that a single file was lost.
      if (iequals(base_name(name), "ZOLKVAR.DAT"))
        return "no game here: ZOLKVAR.DAT not found in " + game_dir +
            "; run zolk in a game folder such as the installed demo, or make one with zolktool demo DIR";
      return "the file " + name + " is missing: neither the pack zolkdata.PC nor the game folder holds it";
    }
    if (std::regex_search(line, m, damaged))
      return "the file " + m[1].str() +
          " is damaged: it is there but not as the program reads it (zolktool check "
          "names what is wrong)";
    if (std::regex_search(line, m, variable))
      return "the setting " + m[1].str() +
          " is missing from ZOLKVAR.DAT (zolktool vars list shows what it holds)";
    if (std::regex_search(line, m, division))
      return "a division by zero in the program at " + m[1].str() +
          " (also what text written in graphics mode ends in)";
    if (std::regex_search(line, m, memory)) needed = m[1].str();
    if (std::regex_search(line, m, available)) left = m[1].str();
  }
  // The requested size alone is enough; without the available figure the text says "fewer". The
  // available figure alone falls through to the exit code.
  if (!needed.empty())
    return "not enough memory: the program asked for " + needed + " bytes and " +
        (left.empty() ? "fewer" : left) +
        " were free (a file too large for the program's memory, or damaged where it says its size)";
  return "the program stopped with exit code " + std::to_string(exit_code);
}

}  // namespace

// Kept rows are not trimmed, so the report shows their indentation as on the screen.
std::vector<std::string> message_lines(const std::vector<std::string>& rows) {
  std::vector<std::string> lines;
  for (const std::string& row : rows)
    if (row.find_first_not_of(' ') != std::string::npos) lines.push_back(row);
  return lines;
}

std::string program_message_meaning(int exit_code, const std::vector<std::string>& rows,
                                    const std::string& game_dir) {
  // Decided before the rows are looked at, so message text left on screen after a normal end is
  // ignored.
  if (exit_code == 0) return "";
  return meaning_of(message_lines(rows), exit_code, game_dir);
}

std::string program_message_report(const std::string& who, int exit_code,
                                   const std::vector<std::string>& rows, const std::string& game_dir) {
  if (exit_code == 0) return "";
  std::string report =
      who + ": the program ended on its message (exit code " + std::to_string(exit_code) + "):\n";
  for (const std::string& line : message_lines(rows)) report += "  " + line + "\n";
  report += who + ": " + program_message_meaning(exit_code, rows, game_dir) + "\n";
  return report;
}

}  // namespace host
