// printf-style formatting into an output routine, as the C run time's printf family does.
// Supports %s, %c, %d, %u, %x, %X, %lu, %ld, %lx, %p (far pointer as SSSS:OOOO) and %%,
// with an optional width and '0' or '-' flag.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "pc/memory.h"

namespace rt {

using FormatArg = std::variant<std::string_view, uint32_t, int32_t, pc::FarPtr>;
// Receives the formatted text piece by piece (buffer, length).
using FormatOutput = std::function<void(const char* text, uint16_t length)>;

void format_to(const FormatOutput& out, std::string_view fmt, std::initializer_list<FormatArg> args);
std::string format(std::string_view fmt, std::initializer_list<FormatArg> args);

}  // namespace rt
