/*
 * Gives the tools their common ground: files in and out, command-line parsing, palettes and the
 * choice of a sub-command. A mistake on the command line is thrown as UsageError, a folder,
 * palette or colour set that cannot be used as ToolError. run_subcommand passes the arguments on
 * whole, and the chosen function then splits them with parse_args and checks numbers with
 * parse_numbers.
 */
#include "tools/tool_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "media/indexed_png.h"
#include "pc/vga.h"
#include "platform/utf8.h"

namespace tools {

std::vector<uint8_t> read_bytes(const std::string& path, uint64_t max_bytes) {
  return media::read_input_file(path, max_bytes);
}

void write_bytes(const std::string& path, std::span<const uint8_t> bytes) {
  media::write_output_file(path, bytes);
}

void make_output_dir(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(platform::path_from_utf8(path), ec);
  if (ec) throw ToolError("cannot create the directory '" + path + "': " + ec.message());
  // No error above is not taken as proof of a directory, so the path itself is looked at. If this
  // check fails with an error, the answer is false and the path is refused too.
  if (!std::filesystem::is_directory(platform::path_from_utf8(path), ec))
    throw ToolError("'" + path + "' is not a directory");
}

// Returns exactly `count` numbers or throws, so callers may index the result without looking at
// its size.
std::vector<long> parse_numbers(const std::string& text, char sep, size_t count, long lo, long hi,
                                const std::string& what) {
  std::vector<long> values;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // The last part runs to the end of the text, so a surplus separator stays in it and is
    // refused: "1,2,3" with a count of 2 leaves "2,3" as the second part.
    const size_t end = i + 1 < count ? text.find(sep, at) : text.size();
    if (end == std::string::npos) break;
    const std::string part = text.substr(at, end - at);
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would be
    // taken for this number's.
    errno = 0;
    const long v = std::strtol(part.c_str(), &stop, 10);
    // The empty part needs its own test, because strtol stops at its end and returns 0 as if it
    // had read a number.
    if (part.empty() || *stop != '\0' || errno != 0 || v < lo || v > hi) break;
    values.push_back(v);
    at = end + 1;
  }
  // Every early break ends here. The form is built from the count and separator: three numbers
  // with 'x' give "NxNxN".
  if (values.size() != count) {
    std::string form;
    for (size_t i = 0; i < count; ++i) form += (i ? std::string(1, sep) : "") + "N";
    throw UsageError(what + " '" + text + "' is not " + form + " with each N in " + std::to_string(lo) +
                     ".." + std::to_string(hi));
  }
  return values;
}

// An empty string and no value differ: a flag that was given yields the first, an option left out
// the second.
std::optional<std::string> ParsedArgs::get(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

// Sorts the arguments from `first` on into positionals and options. When an option is repeated,
// `options` keeps the last value, while `given` keeps every use in order.
ParsedArgs parse_args(const Args& args, size_t first, const std::vector<std::string>& known,
                      const std::vector<std::string>& flags) {
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ParsedArgs out;
  bool dashes = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" counts as a positional, and after "--" everything does.
    if (dashes || a.size() < 2 || a[0] != '-') {
      out.positional.push_back(a);
    } else if (a == "--") {
      dashes = true;
      // Records how many positionals came before the dashes: "a -- b" gives 1, so b is at index 1.
      // Without dashes it is set to the full count at the end.
      out.after_dashes = out.positional.size();
    } else if (const std::string name = a.compare(0, 2, "--") == 0 ? a.substr(2) : ""; listed(flags, name)) {
      out.options[name].clear();
      out.given.emplace_back(name, "");
    } else if (listed(known, name)) {
      if (i + 1 >= args.size()) throw UsageError("option '" + a + "' needs a value");
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // dashes. The index moves past it here, which is why the line below reads args[i].
      out.options[name] = args[++i];
      out.given.emplace_back(name, args[i]);
    } else {
      throw UsageError("unknown option '" + a + "'");
    }
  }
  if (!dashes) out.after_dashes = out.positional.size();
  return out;
}

// names runs parallel to images and needs an entry for each. The sources hold pointers into
// images, so nothing is copied before the palette is worked out.
media::SharedPalette share_images_palette(const std::vector<media::PalettedImage>& images,
                                          const std::vector<std::string>& names,
                                          const std::optional<std::string>& onto, bool exact,
                                          std::optional<uint8_t> transparent,
                                          const std::array<bool, 256>& reserved) {
  std::vector<media::PaletteSource> sources;
  for (size_t i = 0; i < images.size(); ++i)
    sources.push_back({&images[i].image, &images[i].palette, names[i]});
  media::ShareOptions options;
  options.exact = exact;
  options.transparent = transparent;
  options.reserved = reserved;
  // Declared outside the `if` because options.onto points at it until share_palette has returned.
  media::DacPalette target{};
  if (onto) {
    target = read_palette(*onto);
    options.onto = &target;
  }
  media::SharedPalette shared;
  try {
    shared = media::share_palette(sources, options);
  } catch (const media::PaletteError& e) {
    // The target palette's path is added only when there is one.
    throw ToolError(std::string(e.what()) + (onto ? " " + *onto : "") +
                    " (without --exact the nearest colours are used)");
  }
  if (onto) {
    std::printf("colours: %zu, put onto the palette of %s", shared.colours, onto->c_str());
    if (shared.approximated) std::printf("; %zu not in it drawn with the nearest entry", shared.approximated);
    std::printf("\n");
  } else if (shared.kept_indices) {
    std::printf("colours: %zu, the images agree on their palette\n", shared.colours);
  } else if (!shared.approximated) {
    std::printf("colours: %zu from images with different palettes, laid out in one palette\n",
                shared.colours);
  } else {
    std::printf(
        "colours: %zu from images with different palettes, more than 256: reduced by median cut, %zu drawn "
        "with the nearest entry\n",
        shared.colours, shared.approximated);
  }
  return shared;
}

// Both ends are included: entries(0, 15) marks sixteen. The ends must lie in 0..255, and a first
// above last marks none.
std::array<bool, 256> entries(int first, int last) {
  std::array<bool, 256> e{};
  for (int i = first; i <= last; ++i) e[static_cast<size_t>(i)] = true;
  return e;
}

media::DacPalette read_palette(const std::string& path) {
  std::vector<uint8_t> bytes = read_bytes(path);
  media::DacPalette pal{};
  constexpr media::PngLimits kAnyPicture{4096, 4096};
  // The size alone decides: a file of exactly 768 bytes is taken as a bare palette, and anything
  // else has to be an indexed PNG, of which only the palette is used.
  if (bytes.size() == pal.size()) {
    std::copy(bytes.begin(), bytes.end(), pal.begin());
    return pal;
  }
  media::PalettedImage img;
  std::string error;
  if (!media::read_indexed_png(path, &img, &error, kAnyPicture))
    throw ToolError("'" + path + "' is neither 768 palette bytes nor an indexed PNG (" + error + ")");
  return img.palette;
}

media::DacPalette default_palette() {
  media::DacPalette pal{};
  const auto& vga = pc::vga_default_palette();
  std::copy(vga.begin(), vga.end(), pal.begin());
  return pal;
}

// Help comes first and returns 0. A missing or unknown name prints the usage to stderr and returns
// kExitUsage, and the name is complained about only if one was given.
int run_subcommand(const char* command, const char* usage, const Args& args,
                   std::initializer_list<Subcommand> subcommands) {
  if (wants_help(args)) {
    std::fputs(usage, stdout);
    return 0;
  }
  for (const auto& sub : subcommands)
    if (!args.empty() && args[0] == sub.name) return sub.run(args);
  if (!args.empty())
    std::fprintf(stderr, "zolktool %s: unknown sub-command '%s'\n", command, args[0].c_str());
  std::fputs(usage, stderr);
  return kExitUsage;
}

}  // namespace tools
