/*
 * Writes an animated PNG in memory, chunk by chunk: signature, image header, animation control,
 * then for each picture a frame control followed by its compressed pixels, and the end mark. The
 * numbers are stored high byte first, as PNG demands. The frame controls and the later pictures'
 * data share one running sequence number, so the order in which the chunks are made must match the
 * order in which they are written.
 */
#include "tools/apng_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace tools {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The length counts the data alone, while the CRC covers type and data; hence start is taken after
// the length.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

std::vector<uint8_t> deflated_rows(int width, int height, const std::vector<uint32_t>& rgb) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y) * width + x];
      raw.insert(raw.end(),
                 {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("zlib could not compress a picture");
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> encode_apng(int width, int height, const std::vector<ApngPicture>& pictures) {
  if (pictures.empty()) throw std::invalid_argument("an animated PNG needs a picture");
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> d;
  put32(d, static_cast<uint32_t>(width));
  put32(d, static_cast<uint32_t>(height));
  d.insert(d.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter method, no interlace
  chunk(out, "IHDR", d);
  d.clear();
  put32(d, static_cast<uint32_t>(pictures.size()));
  put32(d, 0);  // loop forever
  chunk(out, "acTL", d);
  uint32_t sequence = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // The delay as a fraction of seconds: retraces / 70.086, exact while it fits 16 bits.
    uint32_t num = pictures[i].retraces * 500, den = 35043;
    // 131 retraces give 65500, the last numerator that fits; 132 would give 66000 and become 132 /
    // 70, slightly longer than exact.
    if (num > 0xFFFF) {
      num = std::min<uint32_t>(pictures[i].retraces, 0xFFFF);
      den = 70;
    }
    d.clear();
    put32(d, sequence++);
    put32(d, static_cast<uint32_t>(width));
    put32(d, static_cast<uint32_t>(height));
    put32(d, 0);
    put32(d, 0);
    put16(d, static_cast<uint16_t>(num));
    put16(d, static_cast<uint16_t>(den));
    d.push_back(0);  // dispose: none
    d.push_back(0);  // blend: source
    chunk(out, "fcTL", d);
    const std::vector<uint8_t> data = deflated_rows(width, height, pictures[i].rgb);
    // The first picture goes into IDAT, which a viewer without APNG support shows as a still.
    // Later ones carry a sequence number: picture 0 takes 0, picture 1 takes 1 for its control and
    // 2 for its data.
    if (i == 0) {
      chunk(out, "IDAT", data);
    } else {
      d.clear();
      put32(d, sequence++);
      d.insert(d.end(), data.begin(), data.end());
      chunk(out, "fdAT", d);
    }
  }
  chunk(out, "IEND", {});
  return out;
}

}  // namespace tools
