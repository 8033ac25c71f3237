/*
 * Turns a text screen's character bytes into UTF-8 rows, skipping the second byte of each cell.
 */
#include "host/text_rows.h"

#include "media/cp437.h"

namespace host {

std::vector<std::string> text_rows(const uint8_t* cells) {
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      auto ch = static_cast<char>(cells[(r * 80 + c) * 2]);
      row.push_back(ch == '\0' ? ' ' : ch);
    }
    // A blank row gives npos, and npos + 1 is 0, so everything goes.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(media::cp437_to_utf8(row));
  }
  return rows;
}

}  // namespace host
