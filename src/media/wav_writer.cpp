/*
 * Streams 16-bit stereo sound to disk, starting another numbered file whenever the current one is
 * full. The constructor opens the first file, append fills files and rolls over between them, and
 * finish must come last to complete the one still open.
 */
#include "media/wav_writer.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "media/wav_bytes.h"

namespace media {

namespace {

// Two channels of 2 bytes; must agree with the channel count in header().
constexpr size_t kFrameBytes = 4;

void put16(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}

std::array<uint8_t, kWavHeaderBytes> header(uint32_t rate_hz, uint32_t data_bytes) {
  return wav_header(rate_hz, 2, data_bytes);
}

}  // namespace

// Parts count from 1, and the first keeps the plain name: part 2 of out/a.wav is out/a-2.wav.
std::string wav_part_path(const std::string& path, size_t n) {
  if (n <= 1) return path;
  const std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string())).string();
}

// The limit is rounded down to whole frames, and is at least one so that append can advance.
WavWriter::WavWriter(std::string path, uint32_t rate_hz, uint64_t max_data_bytes)
    : path_(std::move(path)),
      rate_hz_(rate_hz),
      max_frames_per_file_(std::max<uint64_t>(max_data_bytes / kFrameBytes, 1)) {
  open_next();
}

WavWriter::~WavWriter() = default;

void WavWriter::open_next() {
  files_.push_back(wav_part_path(path_, files_.size() + 1));
  file_ = std::make_unique<OutputFile>(files_.back());
  // The length is not known yet, so a header with 0 holds the place until close_current overwrites
  // it.
  const auto h = header(rate_hz_, 0);
  file_->write(h.data(), h.size());
  frames_in_file_ = 0;
}

void WavWriter::close_current() {
  const auto h = header(rate_hz_, static_cast<uint32_t>(frames_in_file_ * kFrameBytes));
  file_->write_at(0, h.data(), h.size());
  file_->commit();
  file_.reset();
}

void WavWriter::append(const int16_t* interleaved, size_t frames) {
  while (frames > 0) {
    // Tested only while frames are waiting, so an exactly filled file is not followed by an empty
    // one.
    if (frames_in_file_ == max_frames_per_file_) {
      close_current();
      open_next();
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, max_frames_per_file_ - frames_in_file_));
    bytes_.resize(n * kFrameBytes);
    for (size_t i = 0; i < n * 2; ++i) put16(&bytes_[i * 2], static_cast<uint16_t>(interleaved[i]));
    file_->write(bytes_.data(), bytes_.size());
    frames_in_file_ += n;
    frames_ += n;
    interleaved += n * 2;
    frames -= n;
  }
}

void WavWriter::finish() {
  // A second call finds no open file and does nothing.
  if (file_) close_current();
}

}  // namespace media
