/*
 * Builds a machine and program object for a game directory and uses the program's own file layer
 * and heap to find out what a run would read and whether its blocks would fit. read_media_set
 * opens the configuration file, then the pack, then each path of program_media in order, and
 * compares every result with a second machine that has no expanded memory. The collected sizes
 * then drive replay_heap, which repeats the run's allocations on the first machine's heap. The
 * steps depend on each other: the configuration must be read before pack_open, and the replay
 * needs the files already in the set.
 */
#include "tools/media_set.h"

#include "anim/anim.h"
#include "app/program.h"
#include "data/ems.h"
#include "data/files.h"
#include "data/loader.h"
#include "data/pack.h"
#include "gfx/screen.h"
#include "host/boot.h"
#include "pc/machine.h"
#include "rt/dos_calls.h"

namespace tools {

// replay_heap and bytes_of find files by these exact path strings, so a path changed here must
// change there too; one that no longer matches would count as a file of 0 bytes.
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
  // A failed length query and an empty file both give an empty vector.
  if (length <= 0) return out;
  const pc::FarPtr buf = zolk::para_alloc(p, 0x8000);
  if (buf.is_null()) return out;
  for (int32_t left = length; left > 0;) {
    // The buffer in the machine's memory holds 0x8000 bytes, so longer files come in pieces: 70000
    // bytes are read as 32768, 32768 and 4464.
    const auto want = static_cast<uint16_t>(std::min<int32_t>(left, 0x8000));
    const int32_t got = zolk::res_read(p, handle, buf, want);
    // A read that fails or ends early keeps what has arrived, so the result can be shorter than
    // the length first reported.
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
  // A file that cannot be opened gives nullopt, which callers can tell from an empty file. No
  // length is asked for here; reading goes on until DOS returns 0 or an error.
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

// The program is built on the machine, so machine must stay declared first: members are
// constructed in order and destroyed in reverse, which keeps it alive for as long as program
// exists.
struct Sandbox {
  explicit Sandbox(const pc::MachineConfig& config, const std::vector<std::string>& args) : machine(config) {
    std::string tail;
    // Joins the arguments with single spaces and no leading one: "A" and "B" become "A B".
    for (const auto& a : args) tail += (tail.empty() ? "" : " ") + a;
    program = std::make_unique<zolk::Program>(machine, host::load_program(machine, tail));
    zolk::ems_detect(*program);
  }
  pc::Machine machine;
  std::unique_ptr<zolk::Program> program;
};

// Works on its own copy, so the caller's configuration keeps its audio and pacing settings.
pc::MachineConfig quiet(pc::MachineConfig c) {
  c.synthesize_audio = false;
  c.pacing = pc::Pacing::Virtual;
  return c;
}

// Null means the file is missing or not listed; an empty file still gives a pointer. It points
// into set.files and holds only until that vector changes.
const std::vector<uint8_t>* bytes_of(const MediaSet& set, const std::string& path) {
  for (const ReadFile& f : set.files)
    if (f.path == path && f.origin != ReadFile::Origin::kMissing) return &f.bytes;
  return nullptr;
}

// Low byte first: the bytes 34 12 read as 0x1234. A word that would run past the end reads as 0.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}

// The instrument count the FX driver announces for the song as the redirector serves it (its
// first 65535 bytes at most), 0 when it refuses it.
uint16_t announced_items(const std::vector<uint8_t>& song) {
  const uint32_t length = static_cast<uint16_t>(song.size());
  // The minimum of 0x26 bytes covers the last header word read below, the count at 0x24.
  if (length < 0x26 || song[0] != 'C' || song[1] != 'T' || song[2] != 'M' || song[3] != 'F') return 0;
  const uint16_t instruments_at = le16(song, 6), music_at = le16(song, 8), tps = le16(song, 0x0C),
                 count = le16(song, 0x24);
  // Each instrument takes 16 bytes, and the table has to end within the song: 8 instruments at
  // offset 40 need a length of at least 168.
  if (count == 0 || tps == 0 || instruments_at + uint32_t{count} * 16 > length || music_at >= length)
    return 0;
  return count;
}

// The program's allocations without input, on its own heap (the same first-fit allocator and
// paragraph rounding), so fragmentation counts as in the run. Stops at the first failure
// that ends the program.
void replay_heap(zolk::Program& p, MediaSet& set) {
  auto size = [&set](const char* path) -> uint32_t {
    const std::vector<uint8_t>* b = bytes_of(set, path);
    return b ? static_cast<uint32_t>(b->size()) : 0;
  };
  std::string stage;
  // Records the request whether or not it was granted. The block is allocated while the arguments
  // are evaluated, before the body runs, so free_after already reflects it. The result is false
  // only for a failed fatal request, which is the sign for the caller to stop.
  auto take = [&](const char* path, uint32_t bytes, bool fatal, pc::FarPtr block) {
    set.heap.push_back({stage, path ? path : "", bytes, fatal, !block.is_null(), p.rt.farcoreleft()});
    return !block.is_null() || !fatal;
  };
  auto para = [&](const char* path, uint32_t bytes, pc::FarPtr& block) {
    block = zolk::para_alloc(p, bytes);
    return take(path, bytes, true, block);
  };
  // load_file and load_file_small ask for the file's length; a failure names 65535 or the
  // 16-bit length, but the request is the length either way.
  auto whole = [&](const char* path, pc::FarPtr& block, bool small = false) {
    const uint32_t n = small ? static_cast<uint16_t>(size(path)) : size(path);
    return para(path, n, block);
  };
  auto release = [&p](pc::FarPtr& block) {
    zolk::para_free(p, block);
    block = {};
  };

  stage = "start-up";
  if (set.config && !set.config->empty()) {
    const auto n = static_cast<uint32_t>(set.config->size());
    // The pointer is not kept, so this block stays taken through all later stages.
    take(set.config_name.c_str(), n, true, p.rt.farmalloc(n));
  }
  stage = "the song hand-over";
  if (const std::vector<uint8_t>* song = bytes_of(set, "songs/v2intro.cmf")) {
    const auto length = static_cast<uint16_t>(song->size());
    const pc::FarPtr served = p.rt.farmalloc(length);
    take("songs/v2intro.cmf", length, false, served);
    // Neither request here is fatal; without the first block the second is not tried. For 8
    // instruments the second is 32 * 8 + 16 = 272 bytes. It stays allocated when the served copy
    // is freed, and so shapes the heap for what follows.
    if (!served.is_null()) {
      if (const uint16_t n = announced_items(*song))
        take("songs/v2intro.cmf", (16u + 16u) * n + 16u, false, p.rt.farmalloc((16u + 16u) * n + 16u));
      p.rt.farfree(served);
    }
  }
  pc::FarPtr a, b;
  stage = "the intro";
  // The animation's head and the whole speech sample are held together, so both must fit at once.
  if (!para("introgra/v2intro1.ani", zolk::kAnimHeadBytes, a) || !whole("samples/intro.voc", b)) return;
  release(b);
  release(a);
  // Each animation is released before the next is loaded, so the largest one decides whether this
  // stage fits, not their sum.
  for (const char* path :
       {"introgra/v2intro1.ani", "introgra/v2intro2.ani", "introgra/v2intro3.ani", "introgra/v2intro5.ani"}) {
    if (!whole(path, a)) return;
    release(a);
  }
  stage = "the title screen";
  if (!para("introgra/v2intro5.ani", zolk::kAnimHeadBytes, a)) return;
  release(a);
  // Overwritten by each load without a release: the blocks it named stay allocated, so the
  // animations, sheets and screen buffer add up until the end of the replay.
  pc::FarPtr kept;
  for (const char* path : {"introgra/v2intro6.ani", "introgra/v2intro7.ani", "introgra/introptr.gra",
                           "introgra/introlbs.gra", "introgra/introadg.gra"})
    if (!whole(path, kept)) return;
  if (!para(nullptr, zolk::kScreenBytes, kept)) return;
  // The picture comes on top of everything kept so far, but is gone again before the credits.
  if (!whole("introgra/intropic.pic", a, true)) return;
  release(a);
  stage = "the credits";
  // Both text sheets are added to the kept blocks, and the last screen buffer must fit beside
  // them.
  if (!whole("introgra/introtxt.gra", kept) || !whole("introgra/introcrd.gra", kept)) return;
  if (!para(nullptr, zolk::kScreenBytes, a)) return;
  release(a);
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

  // Asked separately from pack_open so that a pack that is there but fails to load can be told
  // from one that is absent.
  set.pack_present = loose_exists(p, p.far_string("zolkdata.PC"));
  set.pack_loaded = zolk::pack_open(p, "zolkdata") == 1;
  // Measured after pack_open, so whatever that call leaves allocated is already taken off.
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
      // A member_handle of 0 means no member is open, so it must not match; otherwise an equal
      // handle shows that res_open served the file from the pack.
      const bool member = p.pack.member_handle != 0 && static_cast<uint16_t>(h) == p.pack.member_handle;
      f.origin = member ? ReadFile::Origin::kPack : ReadFile::Origin::kLoose;
      f.bytes = read_through_layer(p, static_cast<uint16_t>(h));
      zolk::res_close(p, static_cast<uint16_t>(h));
      f.loose_differs = member && loose && *loose != f.bytes;
    }
    zolk::Program& q = *conv.program;
    const int16_t hc = zolk::res_open(q, q.far_string(m.path), 0);
    // Three things must agree, checked in turn: whether the file opens, whether it comes from the
    // pack, and its bytes. A file that opens on neither machine counts as the same.
    bool same = (hc != -1) == (h != -1);
    if (same && hc != -1) {
      const bool member = q.pack.member_handle != 0 && static_cast<uint16_t>(hc) == q.pack.member_handle;
      same = member == (f.origin == ReadFile::Origin::kPack) &&
          read_through_layer(q, static_cast<uint16_t>(hc)) == f.bytes;
    }
    if (hc != -1) zolk::res_close(q, static_cast<uint16_t>(hc));
    if (!same) set.ems_differences.push_back(m.path);
    // f is moved away here, so the comparison with f.bytes has to come before.
    set.files.push_back(std::move(f));
  }
  // Runs last because it takes its sizes from set.files, and on p because its heap is the one
  // pack_open has worked on.
  replay_heap(p, set);
  return set;
}

}  // namespace tools
