/*
 * Encodes an indexed image row by row as skip, fill and copy runs. Each pixel is first classed by
 * whether it must, may or must not be written; a search over the row then picks the cheapest runs,
 * and these are turned into opcodes behind a row header with the data length. Planning and writing
 * share the run lengths and prices, so a change to the run format has to be made in run_cost and
 * emit_run alike. Rows are independent of each other, apart from the trimming of empty rows at the
 * end.
 */
#include "media/pksc_encoder.h"

#include <algorithm>
#include <limits>
#include <string>

namespace media {

namespace {

constexpr uint32_t kShortMax = 80;
// The long form stores the length less 80 in one byte, so it reaches 80 + 255 = 335, more than the
// widest row.
constexpr uint32_t kLongMax = 335;

enum class Kind : uint8_t { kSkip, kFill, kCopy };

struct Run {
  Kind kind;
  uint32_t start;
  uint32_t length;
};

// Bytes emit_run writes for a run of n pixels; the long form adds one byte for the length.
uint32_t run_cost(Kind kind, uint32_t n) {
  const uint32_t long_form = n > kShortMax ? 1 : 0;
  switch (kind) {
    case Kind::kSkip:
      return 1 + long_form;
    case Kind::kFill:
      return 2 + long_form;
    case Kind::kCopy:
      return 1 + long_form + n;
  }
  return 0;
}

// What each pixel of a row allows: must be skipped (transparent), may be skipped (unchanged
// in delta mode) or must be written.
enum class Need : uint8_t { kSkip, kEither, kWrite };

// The cheapest sequence of runs for one row: fewest bytes, then fewest runs. Skips at the
// row's end cost nothing.
std::vector<Run> plan_row(const uint8_t* px, const Need* need, uint32_t n) {
  struct Best {
    uint32_t bytes = std::numeric_limits<uint32_t>::max();
    uint32_t runs = 0;
    Run last{};
  };
  std::vector<Best> best(n + 1);
  best[0].bytes = 0;
  // On equal bytes the plan with fewer runs wins. For pixels 5 7 7, one copy costs 1 + 3 = 4
  // bytes, and a copy of 1 plus a fill of 2 costs 2 + 2 = 4 as well, so the single copy is taken.
  auto relax = [&](uint32_t from, Kind kind, uint32_t len) {
    const uint32_t to = from + len;
    const uint32_t bytes = best[from].bytes + run_cost(kind, len);
    const uint32_t runs = best[from].runs + 1;
    if (bytes < best[to].bytes || (bytes == best[to].bytes && runs < best[to].runs))
      best[to] = {bytes, runs, {kind, from, len}};
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (best[i].bytes == std::numeric_limits<uint32_t>::max()) continue;
    const uint32_t limit = std::min(kLongMax, n - i);
    // Each loop stops at the first pixel its kind may not cover, since a longer run would include
    // that pixel too.
    for (uint32_t k = 1; k <= limit && need[i + k - 1] != Need::kWrite; ++k) relax(i, Kind::kSkip, k);
    for (uint32_t k = 1; k <= limit && need[i + k - 1] != Need::kSkip; ++k) relax(i, Kind::kCopy, k);
    for (uint32_t k = 1; k <= limit && need[i + k - 1] != Need::kSkip && px[i + k - 1] == px[i]; ++k)
      relax(i, Kind::kFill, k);
  }
  // The row may end at any point after which everything can be skipped; so a cheapest plan
  // never ends with a skip.
  uint32_t end = n;
  while (end > 0 && need[end - 1] != Need::kWrite) --end;
  uint32_t pick = end;
  // Ends from the last pixel that must be written up to n are compared, and ties keep the
  // earliest. A row with nothing to write has end 0 and yields no runs.
  for (uint32_t e = end; e <= n; ++e) {
    if (best[e].bytes < best[pick].bytes ||
        (best[e].bytes == best[pick].bytes && best[e].runs < best[pick].runs))
      pick = e;
  }
  std::vector<Run> runs;
  for (uint32_t at = pick; at > 0; at = best[at].last.start) runs.push_back(best[at].last);
  std::reverse(runs.begin(), runs.end());
  return runs;
}

// Short opcodes hold the length themselves: copies of 1 to 80 are 10h to 5Fh, fills 60h to AFh,
// skips B0h to FFh. The values below 10h are left for long forms, row headers and the end mark. m
// has a meaning in the long form alone.
void emit_run(std::vector<uint8_t>& out, const uint8_t* px, const Run& run) {
  const uint32_t n = run.length;
  const bool is_long = n > kShortMax;
  const auto m = static_cast<uint8_t>(n - kShortMax);
  switch (run.kind) {
    case Kind::kSkip:
      if (is_long) out.insert(out.end(), {0x02, m});
      else out.push_back(static_cast<uint8_t>(0xAF + n));
      break;
    case Kind::kFill:
      if (is_long) out.insert(out.end(), {0x01, m, px[run.start]});
      else out.insert(out.end(), {static_cast<uint8_t>(0x5F + n), px[run.start]});
      break;
    case Kind::kCopy:
      if (is_long) out.insert(out.end(), {0x00, m});
      else out.push_back(static_cast<uint8_t>(0x0F + n));
      out.insert(out.end(), px + run.start, px + run.start + n);
      break;
  }
}

}  // namespace

std::vector<uint8_t> encode_pksc(const IndexedImage& image, const PkscOptions& options) {
  if (image.width == 0 || image.width > kPkscMaxWidth)
    throw PkscError("image width " + std::to_string(image.width) + " is outside 1.." +
                    std::to_string(kPkscMaxWidth));
  if (image.height == 0) throw PkscError("image height is 0");
  if (image.pixels.size() != size_t{image.width} * image.height)
    throw PkscError("image has " + std::to_string(image.pixels.size()) + " pixels, not width x height");
  if (options.previous &&
      (options.previous->width != image.width || options.previous->height != image.height))
    throw PkscError("previous frame is " + std::to_string(options.previous->width) + "x" +
                    std::to_string(options.previous->height) + ", the image " + std::to_string(image.width) +
                    "x" + std::to_string(image.height));

  std::vector<uint8_t> out = {'P',
                              'K',
                              'S',
                              'C',
                              0x07,
                              0x04,
                              static_cast<uint8_t>(image.width),
                              static_cast<uint8_t>(image.width >> 8),
                              static_cast<uint8_t>(image.height),
                              static_cast<uint8_t>(image.height >> 8)};
  std::vector<Need> need(image.width);
  std::vector<uint8_t> row_data;
  // Starts behind the 10-byte header, so an image that draws nothing becomes the header and the
  // end byte.
  size_t end_of_last_drawn_row = out.size();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* px = image.pixels.data() + size_t{y} * image.width;
    for (uint32_t x = 0; x < image.width; ++x) {
      // Transparency is tested first, so a transparent pixel is skipped even if it equals the
      // previous frame's. An unchanged pixel may be written as well, because that puts the same
      // value there again.
      if (options.transparent && px[x] == *options.transparent) need[x] = Need::kSkip;
      else if (options.previous && options.previous->at(x, y) == px[x]) need[x] = Need::kEither;
      else need[x] = Need::kWrite;
    }
    row_data.clear();
    for (const Run& run : plan_row(px, need.data(), image.width)) emit_run(row_data, px, run);
    const auto length = static_cast<uint32_t>(row_data.size());
    // A row of 320 pixels needs at most 2 + 320 = 322 bytes as one long copy, so the length can
    // pass 255 but fits 16 bits.
    if (length <= 0xFF) out.insert(out.end(), {0x03, static_cast<uint8_t>(length)});
    else out.insert(out.end(), {0x04, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    out.insert(out.end(), row_data.begin(), row_data.end());
    // Empty rows between drawn ones stay in as 03h 00h to keep the later rows at their height.
    if (length != 0) end_of_last_drawn_row = out.size();
  }
  out.resize(end_of_last_drawn_row);  // empty rows at the end draw nothing
  out.push_back(0x08);
  if (out.size() > kPkscMaxBytes)
    throw PkscError("encoded image is " + std::to_string(out.size()) + " bytes, more than the " +
                    std::to_string(kPkscMaxBytes) + " one segment can hold");
  return out;
}

std::optional<std::pair<uint16_t, uint16_t>> pksc_dimensions(const std::vector<uint8_t>& image) {
  // Ten bytes cover every field read here. The sixth byte may be larger than the 4 the encoder
  // writes. Sizes are low byte first, so 40h 01h is 320; they are not checked against the
  // encoder's limits.
  if (image.size() < 10 || image[0] != 'P' || image[1] != 'K' || image[2] != 'S' || image[3] != 'C' ||
      image[4] != 0x07 || image[5] < 4)
    return std::nullopt;
  return std::pair<uint16_t, uint16_t>{static_cast<uint16_t>(image[6] | image[7] << 8),
                                       static_cast<uint16_t>(image[8] | image[9] << 8)};
}

}  // namespace media
