// A game directory read the way the program reads it: the configuration file loose (with the
// first argument as its prefix), then the resource pack's directory opened by the program's
// own pack_open, and every medium through res_open, so that the pack's members win over
// loose files exactly as in a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine_config.h"

namespace tools {

// The files the program reads, in the order it first reads them.
struct MediumUse {
  const char* path;  // relative, as the program names it
  const char* role;  // what the program does with it, for the report
};
const std::vector<MediumUse>& program_media();

struct ReadFile {
  std::string path;
  enum class Origin { kMissing, kPack, kLoose } origin = Origin::kMissing;
  bool loose_exists = false;   // a loose file lies at the path (shadowed when origin is kPack)
  bool loose_differs = false;  // served from the pack while a different loose file lies there
  std::vector<uint8_t> bytes;  // the whole file as served (a pack member: the member)
};

// One allocation of the run, replayed on the program's own heap in the order the program
// makes it (without input: intro, title screen, credits), with the set's file sizes.
struct HeapUse {
  std::string stage;        // "the intro" ...
  std::string path;         // the file the block is for, "" for a work buffer
  uint32_t bytes = 0;       // what the program asks for (the size its message names)
  bool fatal = true;        // a failure stops the program ("Zuwenig Speicher"); else it goes on
  bool granted = true;      // the heap gave the block
  uint32_t free_after = 0;  // heap left above the top block afterwards
};

struct MediaSet {
  std::string config_name;                     // the name the program opens: prefix + "ZOLKVAR.DAT"
  std::optional<std::vector<uint8_t>> config;  // nullopt: it cannot be opened
  bool pack_present = false;                   // zolkdata.PC can be opened
  bool pack_loaded = false;                    // pack_open loaded a directory
  std::vector<ReadFile> files;                 // program_media() order
  // Paths the pack serves differently with and without expanded memory (a pack that breaks
  // the directory's size rules).
  std::vector<std::string> ems_differences;
  uint32_t conventional_kib = 640;
  uint32_t free_bytes_at_start = 0;  // heap the program can allocate after pack_open
  // The run's allocations up to the first that stops the program (or all of them).
  std::vector<HeapUse> heap;
};

// Reads the set on a machine built from `machine` (its game_dir, DOS directory and memory).
MediaSet read_media_set(const pc::MachineConfig& machine, const std::vector<std::string>& program_args);

}  // namespace tools
