/*
 * Lays out a WAV file in memory: wav_bytes checks the size, has wav_header fill in the fixed
 * header, then appends the samples. Numbers are stored byte by byte, low byte first, so the result
 * does not depend on the host's byte order.
 */
#include "media/wav_bytes.h"

#include <algorithm>
#include <stdexcept>

namespace media {

namespace {

void put16(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out + 2, v >> 16);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> wav_header(uint32_t rate_hz, uint16_t channels, uint32_t data_bytes) {
  const uint32_t frame_bytes = 2u * channels;
  std::array<uint8_t, kWavHeaderBytes> h{};
  std::copy_n("RIFF", 4, h.begin());
  // The RIFF size leaves out its own first 8 bytes: 4000 bytes of data give 4036.
  put32(&h[4], 36 + data_bytes);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], channels);
  put32(&h[24], rate_hz);
  put32(&h[28], rate_hz * frame_bytes);
  put16(&h[32], frame_bytes);
  put16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  put32(&h[40], data_bytes);
  return h;
}

std::vector<uint8_t> wav_bytes(const int16_t* samples, size_t frames, uint16_t channels, uint32_t rate_hz) {
  // Computed in 64 bits so that the limit is tested before narrowing; the 36 keeps the RIFF size
  // field from overflowing too.
  const uint64_t data = uint64_t{frames} * 2u * channels;
  if (data > 0xFFFFFFFFull - 36) throw std::length_error("more sound than a WAV file holds");
  const auto h = wav_header(rate_hz, channels, static_cast<uint32_t>(data));
  std::vector<uint8_t> out(h.begin(), h.end());
  out.resize(kWavHeaderBytes + static_cast<size_t>(data));
  for (size_t i = 0; i < frames * channels; ++i)
    put16(&out[kWavHeaderBytes + 2 * i], static_cast<uint16_t>(samples[i]));
  return out;
}

}  // namespace media
