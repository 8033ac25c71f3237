#include "media/wav_writer.h"

#include <fstream>

namespace media {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
}  // namespace

std::vector<uint8_t> wav_bytes(const WavBuffer& wav) {
  const auto data_bytes = static_cast<uint32_t>(wav.samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  put_tag(out, "RIFF");
  put32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);  // stereo
  put32(out, wav.rate_hz);
  put32(out, wav.rate_hz * 4);
  put16(out, 4);
  put16(out, 16);
  put_tag(out, "data");
  put32(out, data_bytes);
  for (int16_t s : wav.samples) put16(out, static_cast<uint16_t>(s));
  return out;
}

bool write_wav(const std::string& path, const WavBuffer& wav, std::string* error) {
  std::vector<uint8_t> bytes = wav_bytes(wav);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out && error) *error = "cannot write '" + path + "'";
  return static_cast<bool>(out);
}

}  // namespace media
