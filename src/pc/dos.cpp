/*
 * Serves the program's INT 21h calls: handle() picks a function by AH, and the results go back in
 * the same registers, with carry set and a DOS code in AX on failure. The constructor has to lay
 * down the memory chain and take the vectors before a call can work. Ending the program does not
 * return to the caller but leaves by throwing DosExit. A drive that is not ready takes a detour
 * through INT 24h, whose answer decides how the failing call ends.
 */
#include "pc/dos.h"

#include <cstdio>

#include "pc/dos_paths.h"
#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& machine) : machine_(machine), mount_(machine.config().game_dir) {
  const MachineConfig& config = machine.config();

  const dos_path::Resolved cwd = dos_path::resolve(config.dos_cwd, {});
  // A path that does not resolve, or one on another drive, leaves the list empty, which stands for
  // the root of C:.
  if (cwd.error == 0 && cwd.drive == 'C') cwd_ = cwd.parts;
  const dos_path::Resolved mount = dos_path::resolve(config.dos_mount, {});
  if (mount.error == 0 && mount.drive == 'C') mount_parts_ = mount.parts;

  // Handles 0..4: standard input, output, error, auxiliary and printer devices.
  for (size_t h = 0; h < 5; ++h) slots_[h] = Slot::kDevice;

  Memory& mem = machine.memory();
  const uint16_t top = top_seg();
  mem.write8(uint32_t{kFirstMcbSeg} << 4, 'Z');
  mem.write16((uint32_t{kFirstMcbSeg} << 4) + 1, 0);
  // The chain starts as one free block (owner 0) that is also the last ('Z'). The MCB itself takes
  // one paragraph, hence the extra 1: a top of A000h would give A000h - 0600h - 1 = 99FFh
  // paragraphs.
  mem.write16((uint32_t{kFirstMcbSeg} << 4) + 3, static_cast<uint16_t>(top - kFirstMcbSeg - 1));
  mem.write16(0x413, static_cast<uint16_t>(machine.config().conventional_kib));  // BIOS memory size

  machine.set_vector(0x21, machine.allocate_routine([this](Regs& r) { handle(r); }, "dos"));
  machine.set_vector(0x24,
                     machine.allocate_routine([this](Regs& r) { default_critical_handler(r); },
                                              "dos critical error handler"));
}

Dos::~Dos() {
  // Only kFile slots own a host file; device slots have none to close.
  for (size_t h = 0; h < kHandleCount; ++h)
    if (slots_[h] == Slot::kFile && files_[h].file) std::fclose(files_[h].file);
}

std::string Dos::current_directory() const { return dos_path::to_string('C', cwd_); }

void Dos::set_error(Regs& regs, uint16_t code) {
  regs.carry = true;
  regs.ax = code;
}

// Raises INT 24h and turns the answer in AL into an error code for the failing call. The first
// attempt is not a retry, so a handler that keeps answering 1 is called four times before the call
// fails. Registers are built afresh each time, since the handler's answer overwrites AL. For a
// read under version 5, AH is 38h; for a write, 39h.
uint16_t Dos::critical_error(char drive, bool write) {
  for (int attempt = 0; attempt <= kCriticalRetries; ++attempt) {
    Regs r;
    // AH: bit 0 write; DOS 3 and later also offer fail (bit 3), retry (bit 4), ignore (bit 5).
    r.set_ah(static_cast<uint8_t>((write ? 0x01 : 0x00) | (version_major_ >= 3 ? 0x38 : 0x00)));
    r.set_al(static_cast<uint8_t>(drive - 'A'));
    r.di = 0x0002;  // drive not ready
    machine_.intr(0x24, r);
    switch (r.al()) {
      case 0:  // ignore: the call fails and hands out nothing
        return dos_error::kDriveNotReady;
      case 1:  // retry: the drive is still not ready
        continue;
      case 2:
        throw DosExit{kCriticalAbortExitCode};
      default:
        return dos_error::kFailOnCriticalError;
    }
  }
  return dos_error::kFailOnCriticalError;
}

void Dos::default_critical_handler(Regs& regs) {
  // Nobody can answer a prompt here: say what happened and fail the call.
  machine_.trace().bump(trace_key::kDosCriticalPrompts);
  std::string text = "\r\nNot ready ";
  text += (regs.ah() & 1) ? "writing" : "reading";
  text += " drive ";
  text.push_back(static_cast<char>('A' + regs.al()));
  text += version_major_ >= 3 ? "\r\nAbort, Retry, Fail?" : "\r\nAbort, Retry, Ignore?";
  if (output_sink_) {
    output_sink_(2, text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  // Answer 3 (fail) is offered only from version 3 on; below that, 0 (ignore) also makes
  // critical_error() return an error without another attempt.
  regs.set_al(version_major_ >= 3 ? 3 : 0);
}

void Dos::write_handle(Regs& regs) {
  const uint16_t h = regs.bx;
  // The range test comes first because it guards the index into slots_.
  if (h >= kHandleCount || slots_[h] == Slot::kClosed) return set_error(regs, dos_error::kInvalidHandle);
  // Open files and the other devices are refused too, so only handles 1 and 2 produce output.
  if (h != 1 && h != 2) return set_error(regs, dos_error::kAccessDenied);
  std::string bytes(regs.cx, '\0');
  Memory& mem = machine_.memory();
  for (uint16_t i = 0; i < regs.cx; ++i)
    bytes[i] = static_cast<char>(mem.read8(FarPtr{regs.ds, regs.dx} + i));
  if (output_sink_) {
    output_sink_(h, bytes);
  } else {
    std::FILE* out = h == 1 ? stdout : stderr;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
  }
  regs.ax = regs.cx;
}

void Dos::handle(Regs& regs) {
  machine_.trace().record(trace_key::kDosCalls, regs.ah());
  // Carry starts clear, so the functions below touch it only to report an error.
  regs.carry = false;
  switch (regs.ah()) {
    case 0x00:
      throw DosExit{0};
    case 0x0E:         // select drive: only C: exists
      regs.set_al(5);  // logical drives A: to E:
      break;
    case 0x19:
      regs.set_al(2);
      break;
    case 0x25:
      machine_.set_vector(regs.al(), FarPtr{regs.ds, regs.dx});
      break;
    case 0x30:
      regs.set_al(version_major_);
      regs.set_ah(0);
      regs.bx = 0;
      regs.cx = 0;
      break;
    case 0x35: {
      const FarPtr v = machine_.vector(regs.al());
      regs.es = v.seg;
      regs.bx = v.off;
      break;
    }
    case 0x3B:
      change_directory(regs);
      break;
    case 0x3C:
    case 0x41:
    case 0x56:
    case 0x5A:
    case 0x5B:  // create, delete, rename: the mounted files are never changed
      set_error(regs, dos_error::kAccessDenied);
      break;
    case 0x3D:
      open_file(regs);
      break;
    case 0x3E:
      close_file(regs);
      break;
    case 0x3F:
      read_file(regs);
      break;
    case 0x40:
      write_handle(regs);
      break;
    case 0x42:
      seek_file(regs);
      break;
    case 0x47:
      get_current_directory(regs);
      break;
    case 0x48: {
      uint16_t seg = 0, largest = 0;
      const uint16_t err = allocate(regs.bx, current_psp_, seg, largest);
      if (err) {
        // BX gets the largest free block only on failure; programs commonly ask for FFFFh
        // paragraphs just to learn that size.
        set_error(regs, err);
        regs.bx = largest;
      } else {
        regs.ax = seg;
      }
      break;
    }
    case 0x49:
      if (uint16_t err = free_block(regs.es)) set_error(regs, err);
      break;
    case 0x4A: {
      uint16_t max_paras = 0;
      if (uint16_t err = resize_block(regs.es, regs.bx, max_paras)) {
        set_error(regs, err);
        regs.bx = max_paras;
      }
      break;
    }
    case 0x4C:
      throw DosExit{regs.al()};
    case 0x50:
      // Blocks allocated later through function 48h get this PSP as their owner.
      current_psp_ = regs.bx;
      break;
    case 0x51:
    case 0x62:
      regs.bx = current_psp_;
      break;
    case 0x60:
      canonicalize(regs);
      break;
    default:
      // Recorded before set_error() overwrites AX, so the trace keeps the function and its AL
      // value.
      machine_.trace().record("int21_unsupported", regs.ax);
      set_error(regs, dos_error::kInvalidFunction);
      break;
  }
}

}  // namespace pc
