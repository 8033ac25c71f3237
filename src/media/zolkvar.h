// ZOLKVAR.DAT, the configuration variables file: named 16-bit values.
// Layout: one leading byte, then records of name, 0Dh, one gap byte, the value (little-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace media {

using ConfigVar = std::pair<std::string, uint16_t>;

// Throws std::invalid_argument naming the defect for an empty name or one holding 0Dh.
std::vector<uint8_t> write_zolkvar(const std::vector<ConfigVar>& vars);
// Reads the records the program would find, in file order; a cut-off last record is reported
// through `trailing_bytes` (the count of bytes after the last complete record).
std::vector<ConfigVar> read_zolkvar(const std::vector<uint8_t>& file, size_t* trailing_bytes = nullptr);
// "NAME=VALUE" with VALUE decimal or 0x-hex, 0..65535; nullopt when malformed.
std::optional<ConfigVar> parse_config_assignment(const std::string& text);

}  // namespace media
