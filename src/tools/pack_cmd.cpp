// zolktool pack: build a resource pack from a directory tree, list one, or unpack it.
#include <chrono>
#include <cstdio>

#include "media/pack_builder.h"
#include "media/pack_reader.h"
#include "media/printable.h"
#include "platform/utf8.h"
#include "tools/tool_io.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "usage: zolktool pack create OUT.PC DIR    pack every file below DIR\n"
    "       zolktool pack list FILE.PC [--max-size BYTES]          print each member's path and length\n"
    "       zolktool pack extract FILE.PC DEST [--max-size BYTES]  write the members below DEST\n"
    "Names are stored lower case and cut to 8 characters before the first dot and 3 after it;\n"
    "create refuses a tree whose names collide after the cut or which exceeds the pack's tables.\n"
    "list and extract refuse a pack whose members come to more than BYTES (K, M or G may follow),\n"
    "each counted at its length plus 64 bytes; the default is 64 times the pack's size, at most\n"
    "4G. A long extraction shows its progress on standard error.\n";

// Members lie at twice a 24-bit position and are at most 24 bits long, so no pack the program
// can read is larger.
constexpr uint64_t kMaxPackBytes = 64ull << 20;

// Every command that reads a pack comes through here, so the cap applies whatever --max-size says.
std::vector<uint8_t> read_pack_file(const std::string& path) { return read_bytes(path, kMaxPackBytes); }

// Reads decimal digits and takes the rest as the unit: "4K" gives 4 << 10 = 4096. Units are upper
// case only, so "4k" is refused, as is "4KB".
uint64_t parse_size(const std::string& text) {
  uint64_t v = 0;
  size_t i = 0;
  // The bound on v ends the loop before the multiplication by ten could wrap 64 bits.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < (1ull << 50); ++i)
    v = v * 10 + (text[i] - '0');
  const std::string unit = text.substr(i);
  const int shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
  // i == 0 catches text without a leading digit, such as "K", "-1" or an empty value.
  if (i == 0 || shift < 0 || v >= (1ull << 50))
    throw UsageError("--max-size '" + text + "' is not BYTES[K|M|G]");
  return v << shift;
}

// The pack and the limit its list or extract command works within.
struct Opened {
  std::string path;
  std::vector<uint8_t> bytes;
  uint64_t max_bytes;
  bool limit_given;
};
// max_bytes starts at 0 and is filled in afterwards, because the default limit depends on the size
// of the pack just read.
Opened open_pack(const ParsedArgs& a) {
  Opened o{a.positional[0], read_pack_file(a.positional[0]), 0, a.get("max-size").has_value()};
  o.max_bytes = o.limit_given ? parse_size(*a.get("max-size")) : media::default_pack_limit(o.bytes.size());
  return o;
}

// Turns a pack error into a ToolError naming the file. For PackTooLarge it adds where the limit
// came from, so that the user knows whether to change the option or to give it. It never returns,
// so the callers need no result after it.
[[noreturn]] void refuse(const Opened& o, const media::PackError& e) {
  if (dynamic_cast<const media::PackTooLarge*>(&e))
    throw ToolError(
        o.path + ": refused, " + e.what() +
        (o.limit_given ? " given by --max-size" : " (64 times the pack's size; --max-size changes it)"));
  throw ToolError(o.path + ": " + e.what());
}

int create(const Args& args) {
  // args[0] is the word "create" itself, hence three arguments for two operands.
  if (args.size() != 3) throw UsageError("pack create takes OUT.PC and DIR");
  std::vector<uint8_t> bytes;
  media::PackSource tree;
  try {
    tree = media::read_tree(platform::path_from_utf8(args[2]), platform::path_from_utf8(args[1]));
    // The pack is built completely in memory before write_bytes is called, so a tree refused with
    // a PackError leaves an existing OUT.PC as it was.
    bytes = media::build_pack(tree);
  } catch (const media::PackError& e) {
    throw ToolError(args[2] + ": " + e.what());
  }
  write_bytes(args[1], bytes);
  std::printf("%s: %zu files in %zu directories, %zu bytes\n", args[1].c_str(), tree.files.size(),
              tree.dirs.size(), bytes.size());
  return 0;
}

int list(const Args& args) {
  // Parsing starts at index 1, after the subcommand's own name.
  const ParsedArgs a = parse_args(args, 1, {"max-size"});
  if (a.positional.size() != 1) throw UsageError("pack list takes FILE.PC");
  const Opened o = open_pack(a);
  try {
    // Only the exception matters here; the totals are not used. A pack over the limit is refused
    // with no partial list on standard output.
    media::pack_totals(o.bytes, o.max_bytes);  // the whole is checked before a line is printed
    media::PackVisitor print;
    // Member paths come from the pack's bytes, so they go through printable before they reach the
    // terminal.
    print.on_member = [](const media::PackListing::Member& m, uint32_t) {
      std::printf("%s %u\n", media::printable(m.path).c_str(), m.length_bytes);
    };
    media::walk_pack(o.bytes, o.max_bytes, print);
  } catch (const media::PackError& e) {
    refuse(o, e);
  }
  return 0;
}

int extract(const Args& args) {
  const ParsedArgs a = parse_args(args, 1, {"max-size"});
  if (a.positional.size() != 2) throw UsageError("pack extract takes FILE.PC and DEST");
  const Opened o = open_pack(a);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // The first report is due after one second, so a short extraction prints nothing.
  auto next_report = start + std::chrono::seconds(1);
  bool reported = false;
  auto progress = [&](const media::PackTotals& done, const media::PackTotals& total) {
    const auto now = Clock::now();
    // Reports come at least a second apart, except that the one for the last member is let through
    // if any came before. With reports at 1.0 and 2.0 seconds and the end at 2.3, the closing line
    // still appears; an extraction done in 0.5 seconds stays silent.
    if (now < next_report && !(reported && done.members == total.members)) return;
    next_report = now + std::chrono::seconds(1);
    reported = true;
    // Sizes are shifted down to whole KiB, so 1500 bytes show as 1.
    std::fprintf(stderr, "zolktool pack: %s: %llu of %llu members, %llu of %llu KiB\n",
                 a.positional[1].c_str(), static_cast<unsigned long long>(done.members),
                 static_cast<unsigned long long>(total.members),
                 static_cast<unsigned long long>(done.data_bytes >> 10),
                 static_cast<unsigned long long>(total.data_bytes >> 10));
  };
  try {
    media::extract_pack(o.bytes, platform::path_from_utf8(a.positional[1]), o.max_bytes, progress);
  } catch (const media::PackError& e) {
    refuse(o, e);
  }
  return 0;
}

}  // namespace

int cmd_pack(const Args& args) {
  // Each handler gets the arguments with its own name still in front, which is why they count from
  // index 1.
  return run_subcommand("pack", kUsage, args, {{"create", create}, {"list", list}, {"extract", extract}});
}

}  // namespace tools
