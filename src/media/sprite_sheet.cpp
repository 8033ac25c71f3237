/*
 * Packs encoded images into two container layouts and reads them back as byte strings, without
 * looking inside an image. Each builder first writes the offset table from the running sum of the
 * sizes, then appends the data in the same order, which is what makes the offsets true. Each
 * reader checks the first entry before it walks the table, since the table's length comes from it.
 * Numbers are little-endian throughout.
 */
#include "media/sprite_sheet.h"

#include <string>

#include "media/pksc_encoder.h"

namespace media {

namespace {

void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Does no bounds check: the callers first make sure that both bytes lie in the file.
uint32_t get16(const Bytes& b, size_t at) { return b[at] | uint32_t{b[at + 1]} << 8; }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

}  // namespace

Bytes build_sprite_sheet(const std::vector<Bytes>& images) {
  if (images.empty()) throw ContainerError("a sprite sheet needs at least one image");
  Bytes out;
  // Offsets start behind the table: images of 10, 20 and 30 bytes get 6, 16 and 36.
  uint32_t at = static_cast<uint32_t>(images.size() * 2);
  for (size_t i = 0; i < images.size(); ++i) {
    if (at + images[i].size() > 0x10000)
      throw ContainerError("image " + std::to_string(i) + " would end at byte " +
                           std::to_string(at + images[i].size()) + ", past the 65536 a sheet can address");
    put16(out, at);
    at += static_cast<uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

std::vector<Bytes> read_sprite_sheet(const Bytes& sheet) {
  if (sheet.size() < 2) throw ContainerError("sheet is shorter than one table entry");
  const uint32_t table_bytes = get16(sheet, 0);
  if (table_bytes < 2 || table_bytes % 2 != 0 || table_bytes > sheet.size())
    throw ContainerError("entry 0 (" + std::to_string(table_bytes) +
                         ") is not the even length of a table inside the file");
  const uint32_t count = table_bytes / 2;
  std::vector<Bytes> images;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t start = get16(sheet, i * 2);
    const uint32_t end = i + 1 < count ? get16(sheet, (i + 1) * 2) : static_cast<uint32_t>(sheet.size());
    // Equal start and end pass, giving an empty image; a decreasing entry does not.
    if (start < table_bytes || start > end || end > sheet.size())
      throw ContainerError("entry " + std::to_string(i) + " (" + std::to_string(start) +
                           ") does not start an image between the table and the next entry");
    images.emplace_back(sheet.begin() + start, sheet.begin() + end);
  }
  return images;
}

Bytes build_ani(const DacPalette& palette, const std::vector<Bytes>& frames) {
  const uint32_t n = static_cast<uint32_t>(frames.size() + 2);
  // The reader takes the count from 16 bits of entry 0, so 4 * n has to fit there. The limit
  // admits 8189 frames, with a table of 32764 bytes.
  if (4 * n >= 0x8000) throw ContainerError("too many frames: the table must end below byte 32768");
  Bytes out;
  uint32_t at = 4 * n + static_cast<uint32_t>(palette.size());
  put32(out, 4 * n);
  for (size_t k = 0; k < frames.size(); ++k) {
    if (frames[k].size() > kPkscMaxBytes)
      throw ContainerError("frame " + std::to_string(k + 1) + " is larger than one segment");
    if (k == 0 && at >= 0x10000) throw ContainerError("frame 1 must start in the first 64 KiB");
    put32(out, at);
    at += static_cast<uint32_t>(frames[k].size());
  }
  put32(out, at);  // the end of the file; no reader uses it
  out.insert(out.end(), palette.begin(), palette.end());
  for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

AniContents read_ani(const Bytes& ani) {
  if (ani.size() < 8) throw ContainerError("file is shorter than a table of two entries");
  const uint32_t n = get16(ani, 0) / 4;
  // Comparing all 32 bits refuses an entry with high bits set or one that is no multiple of 4,
  // both lost in computing n.
  if (n < 2 || 4 * n + 768 > ani.size() || get32(ani, 0) != 4 * n)
    throw ContainerError("entry 0 (" + std::to_string(get32(ani, 0)) +
                         ") is not 4 x the number of entries with the palette behind the table");
  AniContents c;
  std::copy(ani.begin() + 4 * n, ani.begin() + 4 * n + 768, c.palette.begin());
  for (uint32_t k = 1; k + 1 < n; ++k) {
    const uint32_t start = get32(ani, 4 * k);
    uint32_t end = get32(ani, 4 * (k + 1));
    // Only the last frame's end is forgiving: if the closing entry lies before the frame or past
    // the file, the frame runs to the end of the file.
    if (k + 2 == n && (end < start || end > ani.size())) end = static_cast<uint32_t>(ani.size());
    if (start < 4 * n + 768 || start > end || end > ani.size())
      throw ContainerError("entry " + std::to_string(k) + " (" + std::to_string(start) +
                           ") does not start a frame inside the file");
    c.frames.emplace_back(ani.begin() + start, ani.begin() + end);
  }
  return c;
}

}  // namespace media
