#include "tools/media_set.h"

#include "app/program.h"
#include "data/ems.h"
#include "data/files.h"
#include "data/loader.h"
#include "data/pack.h"
#include "host/boot.h"
#include "pc/machine.h"
#include "rt/dos_calls.h"

namespace tools {

const std::vector<MediumUse>& program_media() {
  static const std::vector<MediumUse> kMedia = {
      {"songs/v2intro.cmf", "the song, handed to the FX driver"},
      {"introgra/v2intro1.ani", "first animation: its first frame cycles colours while the speech plays"},
      {"samples/intro.voc", "the spoken introduction"},
      {"introgra/v2intro2.ani", "second animation"},
      {"introgra/v2intro3.ani", "third animation (frames 32..39 held twice as long)"},
      {"introgra/v2intro5.ani",
       "last intro animation; its palette colours the title screen's later showings"},
      {"introgra/v2intro6.ani", "corner animation of the showcases and credits; its palette colours them"},
      {"introgra/v2intro7.ani", "background animation of the showcases and credits"},
      {"introgra/introptr.gra", "pointer images 0 (elsewhere), 1 (hot-spots 2, 3), 2 (hot-spot 1)"},
      {"introgra/introlbs.gra", "images 0 and 1, zoomed in showcase 2"},
      {"introgra/introadg.gra", "image 0, zoomed in showcase 3"},
      {"introgra/intropic.pic", "the title picture"},
      {"introgra/introtxt.gra", "credit texts 0, 1, 3, 5, 6"},
      {"introgra/introcrd.gra", "credit texts 1 and 0 (stages 3 and 5)"},
  };
  return kMedia;
}

namespace {

// Opens, measures and reads a file through the program's file layer into host memory.
std::vector<uint8_t> read_through_layer(zolk::Program& p, uint16_t handle) {
  const int32_t length = zolk::res_length(p, handle);
  std::vector<uint8_t> out;
  if (length <= 0) return out;
  const pc::FarPtr buf = zolk::para_alloc(p, 0x8000);
  if (buf.is_null()) return out;
  for (int32_t left = length; left > 0;) {
    const auto want = static_cast<uint16_t>(std::min<int32_t>(left, 0x8000));
    const int32_t got = zolk::res_read(p, handle, buf, want);
    if (got <= 0) break;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(got));
    p.mem().copy_out(buf.linear(), out.data() + at, static_cast<size_t>(got));
    left -= got;
  }
  zolk::para_free(p, buf);
  return out;
}

bool loose_exists(zolk::Program& p, pc::FarPtr path) {
  const int32_t h = rt::dos_open(p.bus, path, 0);
  if (h < 0) return false;
  rt::dos_close(p.bus, static_cast<uint16_t>(h));
  return true;
}

// The loose file at path, through DOS alone (never the pack).
std::optional<std::vector<uint8_t>> loose_bytes(zolk::Program& p, pc::FarPtr path) {
  const int32_t h = rt::dos_open(p.bus, path, 0);
  if (h < 0) return std::nullopt;
  std::vector<uint8_t> out;
  const pc::FarPtr buf = zolk::para_alloc(p, 0x8000);
  for (int32_t got;
       !buf.is_null() && (got = rt::dos_read(p.bus, static_cast<uint16_t>(h), buf, 0x8000)) > 0;) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(got));
    p.mem().copy_out(buf.linear(), out.data() + at, static_cast<size_t>(got));
  }
  zolk::para_free(p, buf);
  rt::dos_close(p.bus, static_cast<uint16_t>(h));
  return out;
}

struct Sandbox {
  explicit Sandbox(const pc::MachineConfig& config, const std::vector<std::string>& args) : machine(config) {
    std::string tail;
    for (const auto& a : args) tail += (tail.empty() ? "" : " ") + a;
    program = std::make_unique<zolk::Program>(machine, host::load_program(machine, tail));
    zolk::ems_detect(*program);
  }
  pc::Machine machine;
  std::unique_ptr<zolk::Program> program;
};

pc::MachineConfig quiet(pc::MachineConfig c) {
  c.synthesize_audio = false;
  c.pacing = pc::Pacing::Virtual;
  return c;
}

}  // namespace

MediaSet read_media_set(const pc::MachineConfig& machine, const std::vector<std::string>& program_args) {
  MediaSet set;
  set.conventional_kib = machine.conventional_kib;
  Sandbox box(quiet(machine), program_args);
  zolk::Program& p = *box.program;

  // The configuration file comes first, before the pack is open: always the loose file.
  set.config_name = (program_args.empty() ? std::string() : program_args[0]) + "ZOLKVAR.DAT";
  const pc::FarPtr config_path = p.far_string(set.config_name);
  const int16_t ch = zolk::res_open(p, config_path, 0);
  if (ch != -1) {
    set.config = read_through_layer(p, static_cast<uint16_t>(ch));
    zolk::res_close(p, static_cast<uint16_t>(ch));
  }

  set.pack_present = loose_exists(p, p.far_string("zolkdata.PC"));
  set.pack_loaded = zolk::pack_open(p, "zolkdata") == 1;
  set.free_bytes_at_start = p.rt.farcoreleft();

  // The same lookups without expanded memory: a pack within the directory's size rules
  // serves the same members either way.
  pc::MachineConfig no_ems = quiet(machine);
  no_ems.ems = false;
  Sandbox conv(no_ems, program_args);
  zolk::pack_open(*conv.program, "zolkdata");

  for (const MediumUse& m : program_media()) {
    ReadFile f;
    f.path = m.path;
    const pc::FarPtr path = p.far_string(m.path);
    const auto loose = loose_bytes(p, path);
    f.loose_exists = loose.has_value();
    const int16_t h = zolk::res_open(p, path, 0);
    if (h != -1) {
      const bool member = p.pack.member_handle != 0 && static_cast<uint16_t>(h) == p.pack.member_handle;
      f.origin = member ? ReadFile::Origin::kPack : ReadFile::Origin::kLoose;
      f.bytes = read_through_layer(p, static_cast<uint16_t>(h));
      zolk::res_close(p, static_cast<uint16_t>(h));
      f.loose_differs = member && loose && *loose != f.bytes;
    }
    zolk::Program& q = *conv.program;
    const int16_t hc = zolk::res_open(q, q.far_string(m.path), 0);
    bool same = (hc != -1) == (h != -1);
    if (same && hc != -1) {
      const bool member = q.pack.member_handle != 0 && static_cast<uint16_t>(hc) == q.pack.member_handle;
      same = member == (f.origin == ReadFile::Origin::kPack) &&
          read_through_layer(q, static_cast<uint16_t>(hc)) == f.bytes;
    }
    if (hc != -1) zolk::res_close(q, static_cast<uint16_t>(hc));
    if (!same) set.ems_differences.push_back(m.path);
    set.files.push_back(std::move(f));
  }
  return set;
}

}  // namespace tools
