// DOS memory: a chain of memory control blocks from segment 0600h to the top of conventional
// memory. An MCB is one paragraph before its block: type 'M' (more follow) or 'Z' (last) at
// +0, owner PSP at +1 (0 = free), size in paragraphs at +3, program name at +8. Allocation is
// first fit; adjacent free blocks are merged whenever the chain is walked.
// Also the program loader, which builds environment blocks and PSPs in that memory.
#include <algorithm>
#include <stdexcept>

#include "pc/dos.h"
#include "pc/dos_paths.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Computes the linear address in 32 bits, so high segments do not overflow: at(0x0600, 3) is
// 6003h.
uint32_t at(uint16_t seg, uint16_t off = 0) { return (uint32_t{seg} << 4) + off; }

}  // namespace

uint16_t Dos::top_seg() const {
  // One KiB is 64 paragraphs, so 640 KiB gives A000h; a larger setting is cut to that, which also
  // keeps the result within 16 bits.
  const uint32_t paras = machine_.config().conventional_kib * 64u;
  return static_cast<uint16_t>(std::min<uint32_t>(paras, 0xA000));
}

// Lists the blocks in address order. A wrong type byte ends the walk without an error, so the list
// may be cut short; allocate, free_block and resize_block therefore call merge_free_blocks first,
// which does report damage.
std::vector<Dos::McbInfo> Dos::memory_chain() const {
  const Memory& mem = machine_.memory();
  std::vector<McbInfo> chain;
  uint32_t seg = kFirstMcbSeg;
  while (seg < top_seg()) {
    const auto s = static_cast<uint16_t>(seg);
    const char type = static_cast<char>(mem.read8(at(s)));
    if (type != 'M' && type != 'Z') break;
    McbInfo info{s, type, mem.read16(at(s, 1)), mem.read16(at(s, 3)), {}};
    for (uint16_t i = 0; i < 8 && mem.read8(at(s, static_cast<uint16_t>(8 + i))); ++i)
      info.name.push_back(static_cast<char>(mem.read8(at(s, static_cast<uint16_t>(8 + i)))));
    chain.push_back(info);
    if (type == 'Z') break;
    // The extra paragraph is the MCB itself, so even a block of size 0 moves the walk on. With seg
    // 32 bits wide, a damaged size cannot wrap it back to a low segment.
    seg += info.size_paras + 1u;
  }
  return chain;
}

// Returns true once the walk reaches a 'Z' block, false when a header has a wrong type or would
// lie at or above top_seg. Merges made before the damage was met stay in place.
bool Dos::merge_free_blocks() {
  Memory& mem = machine_.memory();
  uint32_t seg = kFirstMcbSeg;
  for (;;) {
    if (seg >= top_seg()) return false;
    const auto s = static_cast<uint16_t>(seg);
    const uint8_t type = mem.read8(at(s));
    if (type != 'M' && type != 'Z') return false;
    if (type == 'Z') return true;
    const uint32_t next = seg + mem.read16(at(s, 3)) + 1u;
    if (next >= top_seg()) return false;
    const auto n = static_cast<uint16_t>(next);
    const uint8_t next_type = mem.read8(at(n));
    if (next_type != 'M' && next_type != 'Z') return false;
    if (mem.read16(at(s, 1)) == 0 && mem.read16(at(n, 1)) == 0) {
      // The merged block takes over the second one's type, so it becomes the last if that was 'Z'.
      // Its size gains the absorbed header's paragraph: 10h and 20h make 31h.
      mem.write8(at(s), next_type);
      mem.write16(at(s, 3), static_cast<uint16_t>(mem.read16(at(s, 3)) + mem.read16(at(n, 3)) + 1));
      continue;  // the merged block may meet another free one
    }
    seg = next;
  }
}

bool Dos::is_chain_member(uint16_t mcb_seg) const {
  for (const McbInfo& m : memory_chain())
    if (m.seg == mcb_seg) return true;
  return false;
}

// Cuts the block to paras and makes the rest a free block, leaving the first part's owner alone. A
// block at 0600h of 100h paragraphs cut to 20h puts the new header at 0621h with size DFh. One
// surplus paragraph becomes a header with size 0.
void Dos::split_block(uint16_t mcb_seg, uint16_t paras) {
  Memory& mem = machine_.memory();
  const uint16_t size = mem.read16(at(mcb_seg, 3));
  if (size <= paras) return;
  const auto rest = static_cast<uint16_t>(mcb_seg + 1 + paras);
  // The rest must inherit the type before the first part is set to 'M' below; otherwise the 'Z' of
  // a last block would be lost and the chain would have no end.
  mem.write8(at(rest), mem.read8(at(mcb_seg)));
  mem.write16(at(rest, 1), 0);
  mem.write16(at(rest, 3), static_cast<uint16_t>(size - paras - 1));
  mem.fill(at(rest, 8), 0, 8);
  mem.write8(at(mcb_seg), 'M');
  mem.write16(at(mcb_seg, 3), paras);
}

// Returns 0 or a DOS error and writes seg only on success. On an intact chain, largest is the
// biggest free block before any split, whether or not the request fits.
uint16_t Dos::allocate(uint16_t paras, uint16_t owner, uint16_t& seg, uint16_t& largest) {
  largest = 0;
  if (!merge_free_blocks()) return dos_error::kMcbDestroyed;
  std::optional<uint16_t> fit;
  for (const McbInfo& m : memory_chain()) {
    if (m.owner != 0) continue;
    largest = std::max(largest, m.size_paras);
    // The loop goes on after the first fit, because largest has to cover the whole chain.
    if (!fit && m.size_paras >= paras) fit = m.seg;
  }
  if (!fit) return dos_error::kInsufficientMemory;
  split_block(*fit, paras);
  Memory& mem = machine_.memory();
  mem.write16(at(*fit, 1), owner);
  mem.fill(at(*fit, 8), 0, 8);
  seg = static_cast<uint16_t>(*fit + 1);
  return 0;
}

uint16_t Dos::free_block(uint16_t block_seg) {
  if (!merge_free_blocks()) return dos_error::kMcbDestroyed;
  const auto mcb = static_cast<uint16_t>(block_seg - 1);
  // For block_seg 0 the subtraction above wraps to FFFFh, hence the separate test. The freed block
  // is joined with free neighbours only at the next merge_free_blocks.
  if (block_seg == 0 || !is_chain_member(mcb)) return dos_error::kInvalidBlock;
  machine_.memory().write16(at(mcb, 1), 0);
  return 0;
}

// Resizes in place; the block is never moved. Since free neighbours are merged first, looking at
// the one block that follows is enough. max_paras stays 0 unless the request is too large.
uint16_t Dos::resize_block(uint16_t block_seg, uint16_t paras, uint16_t& max_paras) {
  max_paras = 0;
  if (!merge_free_blocks()) return dos_error::kMcbDestroyed;
  const auto mcb = static_cast<uint16_t>(block_seg - 1);
  if (block_seg == 0 || !is_chain_member(mcb)) return dos_error::kInvalidBlock;
  Memory& mem = machine_.memory();
  const uint16_t size = mem.read16(at(mcb, 3));
  uint32_t available = size;
  const bool has_next = mem.read8(at(mcb)) == 'M';
  const auto next = static_cast<uint16_t>(mcb + size + 1);
  const bool next_free = has_next && mem.read16(at(next, 1)) == 0;
  // The following header's paragraph can be used too: a block of 10h before a free one of 20h can
  // grow to 31h.
  if (next_free) available += mem.read16(at(next, 3)) + 1u;
  if (paras > available) {
    max_paras = static_cast<uint16_t>(available);
    return dos_error::kInsufficientMemory;
  }
  if (paras > size) {  // take in the free block that follows, then give back what is not needed
    // Taking the absorbed block's type keeps a 'Z' at the end of the chain; split_block then hands
    // it on to any remainder.
    mem.write8(at(mcb), mem.read8(at(next)));
    mem.write16(at(mcb, 3), static_cast<uint16_t>(available));
  }
  split_block(mcb, paras);
  return 0;
}

void Dos::set_mcb_name(uint16_t mcb_seg, const std::string& program_name) {
  Memory& mem = machine_.memory();
  mem.fill(at(mcb_seg, 8), 0, 8);
  // Keeps what precedes the first dot, at most 8 characters: "GAME.EXE" gives "GAME". memory_chain
  // relies on the zero fill to find the end of a shorter name.
  const std::string base = program_name.substr(0, program_name.find('.')).substr(0, 8);
  for (size_t i = 0; i < base.size(); ++i)
    mem.write8(at(mcb_seg, static_cast<uint16_t>(8 + i)), static_cast<uint8_t>(base[i]));
}

// The PSP does not exist yet, so the block is first owned by kSystemOwner; load_program and
// load_resident later write the PSP into its MCB.
uint16_t Dos::build_environment(const std::string& program_path) {
  std::string env;
  for (const char* var : {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"}) {
    env += var;
    env.push_back('\0');
  }
  env.push_back('\0');                // end of the strings
  // The length is passed because the count word contains a zero byte, at which a plain C string
  // would end.
  env += std::string("\x01\x00", 2);  // one more string follows: the program's path
  env += program_path;
  env.push_back('\0');
  uint16_t seg = 0, largest = 0;
  // Rounds up to whole paragraphs: with the path C:\GAME.EXE the text is 47 bytes, and (47 + 15) /
  // 16 = 3.
  const auto paras = static_cast<uint16_t>((env.size() + 15) / 16);
  if (allocate(paras, kSystemOwner, seg, largest)) throw std::runtime_error("no memory for an environment");
  machine_.memory().copy_in(at(seg), env.data(), env.size());
  return seg;
}

// Must run before current_psp_ is changed, since that value is recorded as the parent. The block
// at psp needs at least 10h paragraphs.
void Dos::write_psp(uint16_t psp, uint16_t end_seg, uint16_t env_seg, const std::string& tail) {
  Memory& mem = machine_.memory();
  mem.fill(at(psp), 0, 0x100);
  mem.write8(at(psp, 0x00), 0xCD);  // INT 20h
  mem.write8(at(psp, 0x01), 0x20);
  mem.write16(at(psp, 0x02), end_seg);
  mem.write_far(FarPtr{psp, 0x0A}, machine_.vector(0x22));
  mem.write_far(FarPtr{psp, 0x0E}, machine_.vector(0x23));
  mem.write_far(FarPtr{psp, 0x12}, machine_.vector(0x24));
  mem.write16(at(psp, 0x16), current_psp_);        // parent
  static const uint8_t kJft[5] = {1, 1, 1, 0, 2};  // CON, CON, CON, AUX, PRN
  for (uint16_t i = 0; i < kHandleCount; ++i)
    mem.write8(at(psp, static_cast<uint16_t>(0x18 + i)), i < 5 ? kJft[i] : 0xFF);
  mem.write16(at(psp, 0x2C), env_seg);
  mem.write16(at(psp, 0x32), static_cast<uint16_t>(kHandleCount));
  mem.write_far(FarPtr{psp, 0x34}, FarPtr{psp, 0x18});
  mem.write32(at(psp, 0x38), 0xFFFFFFFF);
  mem.write8(at(psp, 0x50), 0xCD);  // INT 21h, RETF
  mem.write8(at(psp, 0x51), 0x21);
  mem.write8(at(psp, 0x52), 0xCB);
  mem.fill(at(psp, 0x5D), ' ', 11);  // two empty FCBs
  mem.fill(at(psp, 0x6D), ' ', 11);
  std::string text = tail;
  if (!text.empty() && text[0] != ' ' && text[0] != '\t') text.insert(text.begin(), ' ');
  // The limit counts the space inserted above. 126 characters fill 81h to FEh, leaving FFh, the
  // PSP's last byte, for the carriage return.
  if (text.size() > 126) throw std::invalid_argument("command tail longer than 126 characters");
  mem.write8(at(psp, 0x80), static_cast<uint8_t>(text.size()));
  mem.copy_in(at(psp, 0x81), text.data(), text.size());
  mem.write8(at(psp, static_cast<uint16_t>(0x81 + text.size())), 0x0D);
}

// Prepares memory for a program and reports where its image belongs, without copying the image.
// The environment is allocated first, because the program then takes the whole of the largest free
// block.
ProgramImage Dos::load_program(uint16_t image_paras, const std::string& command_tail,
                               const std::string& program_name) {
  const uint16_t env =
      build_environment(dos_path::to_string('C', cwd_) + (cwd_.empty() ? "" : "\\") + program_name);
  uint16_t seg = 0, largest = 0;
  allocate(0xFFFF, kSystemOwner, seg, largest);  // only asks for the largest free block
  if (largest < 0x10u + image_paras) {
    free_block(env);
    throw std::runtime_error("program does not fit in memory: needs " + std::to_string(0x10u + image_paras) +
                             " paragraphs, " + std::to_string(largest) + " free");
  }
  // The request is passed by value, so allocate can reset largest through the reference without
  // disturbing it.
  allocate(largest, kSystemOwner, seg, largest);
  const uint16_t psp = seg;
  // The first segment past the block: psp 0605h with a size of 99FBh gives A000h.
  const auto end_seg =
      static_cast<uint16_t>(psp + machine_.memory().read16(at(static_cast<uint16_t>(psp - 1), 3)));
  Memory& mem = machine_.memory();
  mem.write16(at(static_cast<uint16_t>(env - 1), 1), psp);
  mem.write16(at(static_cast<uint16_t>(psp - 1), 1), psp);
  set_mcb_name(static_cast<uint16_t>(psp - 1), program_name);
  write_psp(psp, end_seg, env, command_tail);
  current_psp_ = psp;
  const ProgramImage image{psp, static_cast<uint16_t>(psp + 0x10), end_seg};
  machine_.set_program_image(image);
  return image;
}

uint16_t Dos::load_resident(const std::string& name, uint16_t resident_paras) {
  // write_psp clears 100h bytes, so a smaller block would have the next MCB overwritten.
  if (resident_paras < 0x10) resident_paras = 0x10;
  const uint16_t env = build_environment(dos_path::to_string('C', cwd_) + (cwd_.empty() ? "" : "\\") + name);
  uint16_t psp = 0, largest = 0;
  if (allocate(resident_paras, kSystemOwner, psp, largest)) {
    free_block(env);
    throw std::runtime_error("resident program " + name + " does not fit in memory");
  }
  Memory& mem = machine_.memory();
  mem.write16(at(static_cast<uint16_t>(env - 1), 1), psp);
  mem.write16(at(static_cast<uint16_t>(psp - 1), 1), psp);
  set_mcb_name(static_cast<uint16_t>(psp - 1), name);
  // Unlike load_program, this leaves current_psp_ and the machine's program image as they were.
  write_psp(psp, static_cast<uint16_t>(psp + resident_paras), env, "");
  return psp;
}

}  // namespace pc
