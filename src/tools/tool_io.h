// Small pieces shared by the tools: files, number arguments, option lists, and the program on
// a machine of its own for running the program's decoders.
//
// Files: read inputs with read_bytes and write every output with write_bytes (or, for a
// stream, media::OutputFile from media/host_file.h): inputs must be regular files of a sane
// size; outputs go to a temporary file beside the target and are renamed into place only when
// complete, never through a symbolic link. Both throw media::FileError naming the file, which
// main reports with exit code 1.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "media/host_file.h"
#include "media/indexed_image.h"
#include "media/indexed_png.h"
#include "media/shared_palette.h"
#include "pc/machine.h"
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

// Positional arguments and --name VALUE options. The word after an option is always its value,
// so "--at -5,-3" works. Unknown options are usage errors.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::optional<std::string> get(const std::string& name) const;
};
ParsedArgs parse_args(const Args& args, size_t first, const std::vector<std::string>& known);

// Creates the directory `path` (and its parents) unless it exists; ToolError when it cannot.
void make_output_dir(const std::string& path);

// Removes every `flag` (an option without a value, "--exact") from args; true if there was one.
bool take_flag(Args& args, const std::string& flag);

// Images of an animation or a sheet, read as indexed PNGs, put onto one palette (see
// media/shared_palette.h): onto FILE's palette when `onto` is given. Prints one line saying
// what was done with the colours; throws ToolError naming the image when `exact` and the
// colours cannot all be kept.
media::SharedPalette share_images_palette(const std::vector<media::PalettedImage>& images,
                                          const std::vector<std::string>& names,
                                          const std::optional<std::string>& onto, bool exact,
                                          std::optional<uint8_t> transparent);

// A palette from a file: 768 raw DAC bytes, or the palette of an indexed PNG.
media::DacPalette read_palette(const std::string& path);
// The palette the VGA loads at a mode set.
media::DacPalette default_palette();

// The program on a machine of its own (no sound devices, no mouse), so that tools draw and
// decode with the program's own routines into its memory.
class ProgramSandbox {
 public:
  ProgramSandbox();
  zolk::Program& program() { return *program_; }
  pc::Machine& machine() { return machine_; }
  pc::Memory& memory() { return machine_.memory(); }
  // The bytes at the end of a 64 KiB block, so that reading past them leaves the segment
  // (where the decoders stop). Throws ToolError above 65536 bytes.
  pc::FarPtr put_at_segment_end(const std::vector<uint8_t>& bytes);
  // A 64000-byte buffer with the given contents (zeros when empty); returns its segment.
  uint16_t screen_buffer(const std::vector<uint8_t>& initial = {});
  std::vector<uint8_t> read(pc::FarPtr at, size_t n) const;

 private:
  pc::Machine machine_;
  std::unique_ptr<zolk::Program> program_;
};

// Draws a PKSC image with decode_frame at (x, y) of a screen of `background` and cuts out its
// width x height from there. Throws ToolError, naming `what`, for an image without a PKSC
// header or one that does not fit on the screen at that place.
media::IndexedImage decode_pksc_image(ProgramSandbox& box, const std::vector<uint8_t>& image,
                                      uint8_t background, const std::string& what, int x = 0, int y = 0);

}  // namespace tools
