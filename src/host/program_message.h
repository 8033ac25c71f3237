// The program ends on a message of its own, in German, on its text screen. These say, in
// English for the person at a terminal, which ending it was and what to do about it, read back
// from the text screen so that every front-end explains the same ending the same way.
#pragma once

#include <string>
#include <vector>

namespace host {

// The lines of text the program's last text screen shows (text_rows), blank rows left out.
std::vector<std::string> message_lines(const std::vector<std::string>& rows);

// What the program's ending means, one sentence, or "" for a normal end (exit code 0).
// `game_dir` is named where the game folder itself is the problem (no ZOLKVAR.DAT in it).
std::string program_message_meaning(int exit_code, const std::vector<std::string>& rows,
                                    const std::string& game_dir);

// The whole report for standard error, prefixed with `who` ("zolk", "zolktool run"): the
// program's message as it showed it, then its meaning. "" for a normal end.
std::string program_message_report(const std::string& who, int exit_code,
                                   const std::vector<std::string>& rows, const std::string& game_dir);

}  // namespace host
