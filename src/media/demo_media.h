// The demo media set: a complete set of our own making for every file the program uses,
// drawn and composed procedurally, the configuration file, and the resource pack holding all
// media (the loose files stay beside it, so the program can be tried with and without it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media {

struct DemoFile {
  std::string path;  // relative, '/'-separated, lower case as the program names it
  std::vector<uint8_t> data;
};

// Every medium the program reads, in the order it first reads them. `speech_engine`, when
// given, says what made the spoken introduction.
std::vector<DemoFile> demo_media_files(std::string* speech_engine = nullptr);

// ZOLKVAR.DAT: SB_IO 220h, SB_INT 7, MUSIK 1.
std::vector<uint8_t> demo_zolkvar();

struct DemoWriteResult {
  std::vector<std::string> written;  // relative paths, the pack and ZOLKVAR.DAT last
  std::string speech_engine;
};
// Writes the media as loose files under `dir` (created as needed), then ZOLKVAR.DAT and
// zolkdata.PC. Throws std::runtime_error naming the file that could not be written.
DemoWriteResult write_demo_media(const std::filesystem::path& dir);

}  // namespace media
