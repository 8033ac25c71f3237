// Streams 16-bit stereo PCM into RIFF WAVE files as it is made. A RIFF file cannot pass 4 GiB:
// before it would, the file is closed cleanly and the sound goes on in the next one,
// NAME-2.wav, NAME-3.wav …, each a complete WAV file ending on a whole frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/host_file.h"

namespace media {

// The most sample bytes one file holds: the RIFF size field (data + 36) must fit 32 bits.
inline constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36 - 3;

class WavWriter {
 public:
  // Creates the first file at once; throws FileError when it cannot be made.
  WavWriter(std::string path, uint32_t rate_hz, uint64_t max_data_bytes = kMaxWavDataBytes);
  ~WavWriter();
  void append(const int16_t* interleaved, size_t frames);
  // Completes the headers and puts the files in place.
  void finish();
  // The files written so far, the first one first.
  const std::vector<std::string>& files() const { return files_; }
  uint64_t frames_written() const { return frames_; }

 private:
  void open_next();
  void close_current();

  std::string path_;
  uint32_t rate_hz_;
  uint64_t max_frames_per_file_;
  std::unique_ptr<OutputFile> file_;
  uint64_t frames_in_file_ = 0, frames_ = 0;
  std::vector<std::string> files_;
  std::vector<uint8_t> bytes_;
};

// The name of part `n` (1 for the first) of a recording into `path`: NAME.wav, NAME-2.wav, …
std::string wav_part_path(const std::string& path, size_t n);

}  // namespace media
