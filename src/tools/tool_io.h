// Small pieces shared by the tools: files, number arguments, option lists, palettes.
//
// Files: read inputs with read_bytes and write every output with write_bytes (or, for a
// stream, media::OutputFile from media/host_file.h): inputs must be regular files of a sane
// size; outputs go to a temporary file beside the target and are renamed into place only when
// complete, never through a symbolic link (a device named in /dev/ excepted). Both throw media::FileError naming the file, which
// main reports with exit code 1.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/host_file.h"
#include "media/indexed_image.h"
#include "media/indexed_png.h"
#include "media/shared_palette.h"
#include "tools/command.h"

namespace tools {

// A command with sub-commands ("gra build", "gra unpack"): --help prints `usage`; the first
// argument picks the sub-command; an unknown one prints `usage` with kExitUsage.
struct Subcommand {
  const char* name;
  int (*run)(const Args& args);
};
int run_subcommand(const char* command, const char* usage, const Args& args,
                   std::initializer_list<Subcommand> subcommands);

std::vector<uint8_t> read_bytes(const std::string& path, uint64_t max_bytes = media::kDefaultMaxInputBytes);
void write_bytes(const std::string& path, std::span<const uint8_t> bytes);

// Integers separated by `sep`, each within [lo, hi]: "X,Y", "N/D", "L,R,T,B". `what` names
// the option in messages; a value out of range is a UsageError.
std::vector<long> parse_numbers(const std::string& text, char sep, size_t count, long lo, long hi,
                                const std::string& what);

// Positional arguments, --name VALUE options (names in `known`) and --name flags (names in
// `flags`). The word after an option is always its value, so "--at -5,-3" works. "--" ends the
// options: every word after it is positional, from index `after_dashes` on. Any other word
// that starts with "-" is an unknown option, a usage error.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // each option's last value ("" for a flag)
  // Every option as given, in order, for options that may be repeated or act in order.
  std::vector<std::pair<std::string, std::string>> given;
  size_t after_dashes = 0;  // positional.size() when no "--" was given
  std::optional<std::string> get(const std::string& name) const;
  bool has(const std::string& name) const { return options.count(name) != 0; }
};
ParsedArgs parse_args(const Args& args, size_t first, const std::vector<std::string>& known,
                      const std::vector<std::string>& flags = {});

// Creates the directory `path` (and its parents) unless it exists; ToolError when it cannot.
void make_output_dir(const std::string& path);

// Images of an animation or a sheet, read as indexed PNGs, put onto one palette (see
// media/shared_palette.h): onto FILE's palette when `onto` is given. Prints one line saying
// what was done with the colours; throws ToolError naming the image when `exact` and the
// colours cannot all be kept.
media::SharedPalette share_images_palette(const std::vector<media::PalettedImage>& images,
                                          const std::vector<std::string>& names,
                                          const std::optional<std::string>& onto, bool exact,
                                          std::optional<uint8_t> transparent,
                                          const std::array<bool, 256>& reserved = {});

// Entries first..last, the ones the program animates or overrides there (see ShareOptions).
std::array<bool, 256> entries(int first, int last);

// A palette from a file: 768 raw DAC bytes, or the palette of an indexed PNG.
media::DacPalette read_palette(const std::string& path);
// The palette the VGA loads at a mode set.
media::DacPalette default_palette();

}  // namespace tools
