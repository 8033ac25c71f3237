// The 25 rows of an 80-column text screen as a person reads them: UTF-8 from code page 437,
// blanks (and NUL cells) at the end of each row cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

std::vector<std::string> text_rows(const uint8_t* cells);

}  // namespace host
