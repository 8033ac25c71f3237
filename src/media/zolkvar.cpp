/*
 * Converts between a list of named 16-bit values and the byte image of the variables file, and
 * turns one NAME=VALUE text into such a pair. The writer puts a zero byte first and appends one
 * record per variable; the reader skips that first byte and walks the records until one is
 * incomplete. Both work on bytes in memory and leave file access to the caller.
 */
#include "media/zolkvar.h"

#include <stdexcept>

namespace media {

std::vector<uint8_t> write_zolkvar(const std::vector<ConfigVar>& vars) {
  std::vector<uint8_t> out{0};
  for (const auto& [name, value] : vars) {
    if (name.empty()) throw std::invalid_argument("variable name is empty");
    if (name.find('\r') != std::string::npos)
      throw std::invalid_argument("variable name '" + name + "' contains a carriage return (0Dh)");
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0x0D);
    out.push_back(0x00);
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
  if (out.size() > 0xFFFF) throw std::invalid_argument("file would exceed 65535 bytes");
  return out;
}

std::vector<ConfigVar> read_zolkvar(const std::vector<uint8_t>& file, size_t* trailing_bytes) {
  std::vector<ConfigVar> vars;
  size_t i = 1;
  while (i < file.size()) {
    // The search for 0Dh starts one byte after the name's first, so a name read here is at least
    // one byte long, even when that byte is itself 0Dh.
    size_t r = i + 1;
    while (r < file.size() && file[r] != 0x0D) ++r;
    if (r + 3 >= file.size()) break;
    vars.emplace_back(std::string(file.begin() + static_cast<long>(i), file.begin() + static_cast<long>(r)),
                      static_cast<uint16_t>(file[r + 2] | (file[r + 3] << 8)));
    i = r + 4;
  }
  if (trailing_bytes) *trailing_bytes = i < file.size() ? file.size() - i : 0;
  return vars;
}

std::optional<ConfigVar> parse_config_assignment(const std::string& text) {
  auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 >= text.size()) return std::nullopt;
  std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  if (name.find('\r') != std::string::npos) return std::nullopt;
  int base = 10;
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    base = 16;
    value = value.substr(2);
  }
  size_t used = 0;
  unsigned long v = 0;
  try {
    v = std::stoul(value, &used, base);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // stoul stops at the first character it cannot use and also takes a sign, so texts such as 12x
  // and -1 are refused here, not by an exception.
  if (used != value.size() || v > 0xFFFF || value[0] == '-' || value[0] == '+') return std::nullopt;
  return ConfigVar{name, static_cast<uint16_t>(v)};
}

}  // namespace media
