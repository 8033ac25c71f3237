// Which devices the virtual PC has and how its time is paced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pc {

enum class Pacing { Virtual, Realtime };

struct MachineConfig {
  bool mouse = true;
  bool ems = true;
  uint16_t ems_pages = 64;  // 16 KiB pages of expanded memory (64 = 1 MiB)
  bool sound_blaster = true;
  uint16_t sb_port = 0x220;
  uint8_t sb_irq = 7;
  bool fx_driver = true;
  bool monochrome = false;  // monochrome adapter: BIOS mode 7, text memory at B000h
  uint32_t conventional_kib = 640;
  std::filesystem::path game_dir = ".";  // host directory mounted on drive C:
  std::string dos_mount = "C:\\";        // the DOS directory game_dir appears as
  std::string dos_cwd = "C:\\";          // DOS current directory the program starts in
  std::string not_ready_drives;          // drive letters whose file operations meet "not ready"
  Pacing pacing = Pacing::Virtual;
  uint32_t audio_rate_hz = 44100;
  bool synthesize_audio = true;  // off: sound devices keep their state but render no samples
};

}  // namespace pc
