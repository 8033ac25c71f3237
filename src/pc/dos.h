// DOS on INT 21h: interrupt vectors, version, current drive and directory, path
// canonicalisation, read-only file handles over a host directory mounted as drive C:, writes
// to standard output and error, the memory control block chain, the program loader, and the
// critical-error call (INT 24h) for drives that are not ready.
//
// Files: dos.cpp (dispatch, vectors, process, critical errors), dos_files.cpp (handles and the
// host mount), dos_paths.cpp (lexical paths), dos_memory.cpp (MCB chain and loader).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bus.h"
#include "pc/device.h"
#include "pc/mount_dir.h"
#include "pc/regs.h"

namespace pc {

class Machine;

namespace trace_key {
inline constexpr std::string_view kDosCalls = "int21_calls";  // AH of every INT 21h call
// Times DOS's own critical-error handler had to answer (nobody had replaced INT 24h).
inline constexpr std::string_view kDosCriticalPrompts = "dos_critical_prompts";
}  // namespace trace_key

namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 0x01;
inline constexpr uint16_t kFileNotFound = 0x02;
inline constexpr uint16_t kPathNotFound = 0x03;
inline constexpr uint16_t kTooManyOpenFiles = 0x04;
inline constexpr uint16_t kAccessDenied = 0x05;
inline constexpr uint16_t kInvalidHandle = 0x06;
inline constexpr uint16_t kMcbDestroyed = 0x07;
inline constexpr uint16_t kInsufficientMemory = 0x08;
inline constexpr uint16_t kInvalidBlock = 0x09;
inline constexpr uint16_t kInvalidDrive = 0x0F;
inline constexpr uint16_t kDriveNotReady = 0x15;
inline constexpr uint16_t kFailOnCriticalError = 0x53;
}  // namespace dos_error

class Dos final : public Device {
 public:
  static constexpr uint8_t kDefaultVersionMajor = 5;
  static constexpr uint16_t kFirstMcbSeg = 0x0600;
  static constexpr uint16_t kSystemOwner = 0x0008;  // owner of DOS's own blocks
  static constexpr size_t kHandleCount = 20;
  static constexpr int kCriticalRetries = 3;           // retries granted before a retry answer fails
  static constexpr int kCriticalAbortExitCode = 0xFF;  // exit code of an "abort" answer

  explicit Dos(Machine& machine);
  ~Dos() override;
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  void set_version_major(uint8_t major) { version_major_ = major; }

  // Loads the main program: an environment block, then a PSP block taking the largest free
  // block. command_tail is the argument text without the leading blank. Makes the PSP current
  // and tells the machine. Throws std::runtime_error if image_paras do not fit.
  ProgramImage load_program(uint16_t image_paras, const std::string& command_tail,
                            const std::string& program_name = "ZOLK.EXE");
  // Loads a resident program (a TSR) that stays in memory before the main program: its
  // environment block and a PSP block of resident_paras paragraphs (the PSP's 10h paragraphs
  // included, as function 31h counts them), both owned by its own PSP. Returns the PSP segment.
  uint16_t load_resident(const std::string& name, uint16_t resident_paras);

  uint16_t current_psp() const { return current_psp_; }
  // "C:\GAME" form.
  std::string current_directory() const;

  // Receives what the program writes to handles 1 and 2 (function 40h). By default the bytes
  // go to the host's standard output and standard error.
  using OutputSink = std::function<void(uint16_t handle, std::string_view bytes)>;
  void set_output_sink(OutputSink sink) { output_sink_ = std::move(sink); }

  struct McbInfo {
    uint16_t seg;  // segment of the MCB itself; the block starts one paragraph later
    char type;     // 'M' or 'Z'
    uint16_t owner;
    uint16_t size_paras;
    std::string name;
  };
  // The chain as it stands (no merging); stops at a damaged MCB.
  std::vector<McbInfo> memory_chain() const;

 private:
  struct OpenFile {
    std::FILE* file = nullptr;
    uint32_t size_bytes = 0;
    uint32_t pos = 0;
  };
  enum class Slot { kClosed, kDevice, kFile };

  void handle(Regs& regs);
  void set_error(Regs& regs, uint16_t code);

  // dos.cpp
  // Reports a not-ready drive through INT 24h; returns the error for the failing call.
  uint16_t critical_error(char drive, bool write);
  void default_critical_handler(Regs& regs);
  void write_handle(Regs& regs);

  // dos_paths / dos_files
  void get_current_directory(Regs& regs);
  void change_directory(Regs& regs);
  void canonicalize(Regs& regs);
  void open_file(Regs& regs);
  void close_file(Regs& regs);
  void read_file(Regs& regs);
  void seek_file(Regs& regs);
  bool is_not_ready(char drive) const;
  // Checks the drive of a path a file operation names: 0 for C:, else the DOS error (after the
  // critical-error call for a not-ready drive).
  uint16_t check_drive(char drive, bool write);
  // Walks parts below the mount; dirs_only: every part must be a directory. On failure returns
  // nullopt and sets error (2 for a missing last part of a file path, otherwise 3).
  std::optional<MountDir::Location> find_host(const std::vector<std::string>& parts, bool dirs_only,
                                              uint16_t& error) const;

  // dos_memory.cpp
  uint16_t top_seg() const;
  // Walks the chain merging adjacent free blocks; false if an MCB is damaged.
  bool merge_free_blocks();
  bool is_chain_member(uint16_t mcb_seg) const;
  void split_block(uint16_t mcb_seg, uint16_t paras);
  // 0 on success with seg set; else the error, with largest set to the largest free block.
  uint16_t allocate(uint16_t paras, uint16_t owner, uint16_t& seg, uint16_t& largest);
  uint16_t free_block(uint16_t block_seg);
  uint16_t resize_block(uint16_t block_seg, uint16_t paras, uint16_t& max_paras);
  uint16_t build_environment(const std::string& program_path);
  void write_psp(uint16_t psp, uint16_t end_seg, uint16_t env_seg, const std::string& tail);
  void set_mcb_name(uint16_t mcb_seg, const std::string& program_name);

  Machine& machine_;
  uint8_t version_major_ = kDefaultVersionMajor;
  uint16_t current_psp_ = kSystemOwner;
  MountDir mount_;                // not valid() when the game directory is missing
  std::vector<std::string> cwd_;  // current directory of C:, from the root down
  // Where the host directory appears on C:. The directories above it exist but hold nothing
  // else.
  std::vector<std::string> mount_parts_;
  std::array<Slot, kHandleCount> slots_{};
  std::array<OpenFile, kHandleCount> files_{};
  OutputSink output_sink_;
};

}  // namespace pc
