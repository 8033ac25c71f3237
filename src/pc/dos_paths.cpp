/*
 * Turns path text into upper-case 8.3 components and back into text. resolve walks a path from
 * left to right, starting from the current directory or the root, and passes each ordinary
 * component through from_caller. from_host applies the same conversion strictly, so both sides
 * yield strings that can be compared directly. No state is kept between calls.
 */
#include "pc/dos_paths.h"

#include <cstring>

namespace pc::dos_path {

namespace {

// Zero is refused by the first test, before strchr, which would otherwise match the string's own
// terminator.
bool valid_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits NAME.EXT at its only dot and upper-cases it; `cut` shortens an over-long name and
// extension instead of refusing them.
std::optional<std::string> to_8_3(std::string_view s, bool cut) {
  const size_t dot = s.find('.');
  std::string_view name = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  // Refuses ".TXT" and "A.B.C" in both modes.
  if (name.empty() || ext.find('.') != std::string_view::npos) return std::nullopt;
  if (!cut && (name.size() > 8 || ext.size() > 3)) return std::nullopt;
  // A host name "NAME." is refused, while a caller's "NAME." becomes "NAME".
  if (!cut && dot != std::string_view::npos && ext.empty()) return std::nullopt;
  // Shortens "longfilename.text" to "LONGFILE.TEX"; characters cut off here are not checked for
  // validity.
  name = name.substr(0, 8);
  ext = ext.substr(0, 3);
  std::string out;
  for (char c : name) {
    if (!valid_char(static_cast<unsigned char>(c))) return std::nullopt;
    out.push_back(upper(c));
  }
  if (!ext.empty()) {
    out.push_back('.');
    for (char c : ext) {
      if (!valid_char(static_cast<unsigned char>(c))) return std::nullopt;
      out.push_back(upper(c));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> from_caller(std::string_view component) { return to_8_3(component, true); }

std::optional<std::string> from_host(std::string_view host_name) {
  for (char c : host_name)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // not code page 437
  return to_8_3(host_name, false);
}

// From the directory GAMES, "..\DATA\A.TXT" gives DATA, A.TXT. An empty path yields the current
// directory with no error, so callers that refuse it test for it themselves.
Resolved resolve(std::string_view path, const std::vector<std::string>& cwd) {
  Resolved r;
  if (path.size() >= 2 && path[1] == ':') {
    const char d = upper(path[0]);
    if (d < 'A' || d > 'Z') return {3, 'C', {}};
    r.drive = d;
    path.remove_prefix(2);
  }
  if (r.drive == 'C') r.parts = cwd;
  auto is_sep = [](char c) { return c == '\\' || c == '/'; };
  // Only one leading separator is taken off, so a second one shows up as an empty component and
  // fails.
  if (!path.empty() && is_sep(path.front())) {
    r.parts.clear();
    path.remove_prefix(1);
  }
  while (!path.empty()) {
    size_t end = 0;
    while (end < path.size() && !is_sep(path[end])) ++end;
    const std::string_view comp = path.substr(0, end);
    const bool last = end == path.size();
    // Removing the separator along with its component leaves nothing after a trailing one, so the
    // loop ends without an empty component.
    path.remove_prefix(last ? end : end + 1);
    if (comp.empty()) return {3, r.drive, {}};  // two separators in a row
    if (comp == ".") continue;
    if (comp == "..") {
      if (!r.parts.empty()) r.parts.pop_back();
      continue;
    }
    auto name = from_caller(comp);
    if (!name) return {3, r.drive, {}};
    r.parts.push_back(std::move(*name));
  }
  if (to_string(r.drive, r.parts).size() > kMaxCanonicalChars) return {3, r.drive, {}};
  return r;
}

std::string to_string(char drive, const std::vector<std::string>& parts) {
  return std::string{drive, ':', '\\'} + to_relative_string(parts);
}

// The root yields an empty string, which lets to_string produce "C:\" without a special case.
std::string to_relative_string(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s.push_back('\\');
    s += parts[i];
  }
  return s;
}

}  // namespace pc::dos_path
