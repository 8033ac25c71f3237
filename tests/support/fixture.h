// Test support: a temporary game directory, and (program_fixture.h) a program loaded on a fresh
// machine mounted on it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/zolkvar.h"
#include "pc/machine_config.h"
#include "support/program_fixture.h"

namespace testing_support {

// A directory under the system's temp directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
        ("zolk-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write_text(const std::string& relative, const std::string& text) const {
    write(relative, std::vector<uint8_t>(text.begin(), text.end()));
  }
  void write_config(const std::vector<media::ConfigVar>& vars,
                    const std::string& relative = "ZOLKVAR.DAT") const {
    write(relative, media::write_zolkvar(vars));
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<media::ConfigVar> default_config() {
  return {{"SB_IO", 0x220}, {"SB_INT", 7}, {"MUSIK", 1}};
}

inline pc::MachineConfig config_for(const TempDir& dir) {
  pc::MachineConfig c;
  c.game_dir = dir.path();
  return c;
}

}  // namespace testing_support
