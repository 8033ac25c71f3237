/*
 * Walks the format string once and hands literal runs and converted fields to the output routine
 * as separate pieces, so no buffer for the whole text is needed. Conversions take their arguments
 * from left to right, and format() is the same walk with a routine that appends to a string.
 * Integers behave as in a 16-bit program: without 'l' just the low word counts.
 */
#include "rt/format.h"

#include <cstdio>
#include <vector>

namespace rt {

namespace {

// A string or far pointer given to a numeric conversion counts as 0.
uint32_t as_unsigned(const FormatArg& a) {
  if (auto* u = std::get_if<uint32_t>(&a)) return *u;
  if (auto* i = std::get_if<int32_t>(&a)) return static_cast<uint32_t>(*i);
  return 0;
}

// Text that already fills the width is returned uncut, and '-' wins over '0' when both flags are
// given.
std::string pad(std::string s, int width, bool left, bool zero) {
  if (static_cast<int>(s.size()) >= width) return s;
  size_t fill = static_cast<size_t>(width) - s.size();
  if (left) return s + std::string(fill, ' ');
  if (zero) {
    // Zeros go between the sign and the digits: "-5" at width 4 becomes "-005".
    size_t sign = (!s.empty() && s[0] == '-') ? 1 : 0;
    return s.substr(0, sign) + std::string(fill, '0') + s.substr(sign);
  }
  return std::string(fill, ' ') + s;
}

}  // namespace

void format_to(const FormatOutput& out, std::string_view fmt, std::initializer_list<FormatArg> args) {
  auto next = args.begin();
  // When the arguments run out, a zero stands in: %d prints 0, %s prints nothing and %p prints
  // 0000:0000.
  auto take = [&]() -> FormatArg { return next != args.end() ? *next++ : FormatArg{uint32_t{0}}; };
  auto emit = [&out](const std::string& s) {
    if (!s.empty()) out(s.data(), static_cast<uint16_t>(s.size()));
  };
  size_t i = 0;
  std::string literal;
  while (i < fmt.size()) {
    char c = fmt[i++];
    // A '%' that is the last character has no conversion and is kept as text.
    if (c != '%' || i >= fmt.size()) {
      literal.push_back(c);
      continue;
    }
    emit(literal);
    literal.clear();
    bool left = false, zero = false;
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0')) (fmt[i++] == '-' ? left : zero) = true;
    int width = 0;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') width = width * 10 + (fmt[i++] - '0');
    bool is_long = false;
    if (i < fmt.size() && fmt[i] == 'l') {
      is_long = true;
      ++i;
    }
    if (i >= fmt.size()) break;
    char conv = fmt[i++];
    char buf[32];
    std::string field;
    switch (conv) {
      case '%':
        field = "%";
        break;
      case 's': {
        FormatArg a = take();
        if (auto* s = std::get_if<std::string_view>(&a)) field = std::string(*s);
        break;
      }
      case 'c':
        field = std::string(1, static_cast<char>(as_unsigned(take())));
        break;
      case 'd': {
        uint32_t v = as_unsigned(take());
        // The cast to 16 bits restores the sign of an int: 40000 prints as -25536 with %d but as
        // 40000 with %ld.
        long n = is_long ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
        std::snprintf(buf, sizeof buf, "%ld", n);
        field = buf;
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = as_unsigned(take());
        if (!is_long) v &= 0xFFFF;
        std::snprintf(buf, sizeof buf,
                      conv == 'u'       ? "%lu"
                          : conv == 'x' ? "%lx"
                                        : "%lX",
                      static_cast<unsigned long>(v));
        field = buf;
        break;
      }
      case 'p': {
        FormatArg a = take();
        // A plain number is accepted as well and split into segment and offset.
        pc::FarPtr p = std::holds_alternative<pc::FarPtr>(a) ? std::get<pc::FarPtr>(a)
                                                             : pc::FarPtr::from_dword(as_unsigned(a));
        std::snprintf(buf, sizeof buf, "%04X:%04X", p.seg, p.off);
        field = buf;
        break;
      }
      default:
        // An unknown conversion is printed back with its '%' and takes no argument, so later
        // conversions still get theirs.
        field = std::string(1, '%') + conv;
        break;
    }
    emit(pad(field, width, left, zero));
  }
  emit(literal);
}

std::string format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string s;
  format_to([&s](const char* t, uint16_t n) { s.append(t, n); }, fmt, args);
  return s;
}

}  // namespace rt
