/*
 * Reads script text line by line into events that ScriptPlayer can walk from front to back. Each
 * line loses its comment, is split into words, and is checked in full before its event is stored.
 * The first defect throws, so a caller gets either the whole script or nothing.
 */
#include "host/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <stdexcept>

#include "host/keys.h"

namespace host {

namespace {

// Succeeds only if the whole word is a number that fits T: "12abc" fails because parsing stops
// before the end. A bare "0x" stays decimal and fails at the x.
template <class T>
bool parse_number(const std::string& s, T& out) {
  int base = 10;
  const char* begin = s.data();
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), out, base);
  return ec == std::errc() && ptr == s.data() + s.size() && begin != ptr;
}

}  // namespace

std::vector<ScriptEvent> parse_key_script(std::istream& in) {
  std::vector<ScriptEvent> events;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Always throws, so code after a failed check is not reached; the *k below relies on that.
    auto fail = [number](const std::string& what) {
      throw std::runtime_error("key script line " + std::to_string(number) + ": " + what);
    };
    if (auto hash = line.find('#'); hash != std::string::npos) {
      // A '#' typed as the key itself ("10 key #") is a key, not a comment.
      auto key_pos = line.find(" key ");
      // In "10 key #" the match starts at 2 and the hash sits at 7 = 2 + 5. It must also stand
      // alone: "10 key #x" is cut at the hash and then fails for want of a key name.
      if (!(key_pos != std::string::npos && hash == key_pos + 5 &&
            (hash + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[hash + 1])))))
        line.resize(hash);
    }
    std::istringstream words(line);
    std::string retrace, kind;
    // Blank and comment-only lines give no event but still count in the line number.
    if (!(words >> retrace)) continue;
    if (!(words >> kind)) fail("an event needs RETRACE and a kind (key, mouse or buttons)");
    ScriptEvent e;
    if (!parse_number(retrace, e.retrace)) fail("'" + retrace + "' is not a retrace count");
    std::string a, b, extra;
    if (kind == "key") {
      if (!(words >> a)) fail("key needs a key name");
      auto k = key_word_for_name(a);
      if (!k) fail("unknown key '" + a + "'");
      e.kind = ScriptEvent::Kind::kKey;
      e.key_word = *k;
    } else if (kind == "mouse") {
      if (!(words >> a >> b)) fail("mouse needs X and Y");
      if (!parse_number(a, e.x) || !parse_number(b, e.y)) fail("mouse X and Y must be integers");
      e.kind = ScriptEvent::Kind::kMouse;
    } else if (kind == "buttons") {
      unsigned mask = 0;
      if (!(words >> a) || !parse_number(a, mask) || mask > 7) fail("buttons needs a MASK of 0..7");
      e.kind = ScriptEvent::Kind::kButtons;
      e.buttons = static_cast<uint8_t>(mask);
    } else {
      fail("unknown event kind '" + kind + "' (key, mouse or buttons)");
    }
    if (words >> extra) fail("unexpected '" + extra + "'");
    events.push_back(e);
  }
  // Stable, so a mouse move written before a button press for the same retrace is still delivered
  // first.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& x, const ScriptEvent& y) { return x.retrace < y.retrace; });
  return events;
}

}  // namespace host
