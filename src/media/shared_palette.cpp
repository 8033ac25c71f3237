/*
 * Brings several indexed images onto one palette and rewrites their pixels to match. It first
 * records which indices and colours the images use, then builds a map from old to new index per
 * image in one of four ways: onto a given palette, with indices unchanged where the sources agree,
 * as a union of the colours, or by median cut when there are too many. The transparent entry is
 * settled after that, because it must avoid entries the maps use. The pixels are rewritten last,
 * from the finished maps.
 */
#include "media/shared_palette.h"

#include <algorithm>
#include <array>
#include <map>

namespace media {

namespace {

using Rgb = std::array<uint8_t, 3>;

// Keeps the low 6 bits of a channel, so entries that differ just above them count as the same
// colour.
Rgb colour_at(const DacPalette& p, size_t i) {
  return {static_cast<uint8_t>(p[3 * i] & 63), static_cast<uint8_t>(p[3 * i + 1] & 63),
          static_cast<uint8_t>(p[3 * i + 2] & 63)};
}

int distance(const Rgb& a, const Rgb& b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
  return d;
}

std::string text(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// The entry nearest to c among the first `count` (leaving out `skip`), the lower index on a tie.
size_t nearest(const DacPalette& p, size_t count, const Rgb& c, const std::array<bool, 256>* skip = nullptr) {
  // Stays 0 if every entry is skipped.
  size_t best = 0;
  int best_d = 1 << 30;
  for (size_t i = 0; i < count; ++i)
    if (skip && (*skip)[i]) continue;
    else if (int d = distance(colour_at(p, i), c); d < best_d) {
      best_d = d;
      best = i;
    }
  return best;
}

struct Box {
  std::vector<std::pair<Rgb, uint64_t>> colours;  // colour, pixel count
  int widest_channel() const {
    // Starting at -1 lets channel 0 win even in a box of one colour; on a tie the lower channel
    // stays. The box must not be empty, as the iterators are dereferenced.
    int best = 0, range = -1;
    for (int c = 0; c < 3; ++c) {
      auto [lo, hi] = std::minmax_element(colours.begin(), colours.end(), [c](const auto& a, const auto& b) {
        return a.first[c] < b.first[c];
      });
      if (hi->first[c] - lo->first[c] > range) {
        range = hi->first[c] - lo->first[c];
        best = c;
      }
    }
    return best;
  }
  int range() const {
    const int c = widest_channel();
    auto [lo, hi] = std::minmax_element(colours.begin(), colours.end(), [c](const auto& a, const auto& b) {
      return a.first[c] < b.first[c];
    });
    return hi->first[c] - lo->first[c];
  }
};

// Median cut of the counted colours into at most max_entries entries.
DacPalette median_cut(const std::map<Rgb, uint64_t>& counts, size_t max_entries, size_t& entries) {
  std::vector<Box> boxes(1);
  for (const auto& [c, n] : counts) boxes[0].colours.push_back({c, n});
  // Splits the box with the widest channel until the entries run out or each box holds one colour.
  // Colours in a box are distinct, so a box of two or more has a range of at least 1.
  while (boxes.size() < max_entries) {
    size_t pick = boxes.size();
    int widest = 0;
    for (size_t b = 0; b < boxes.size(); ++b)
      if (boxes[b].colours.size() > 1 && boxes[b].range() > widest) {
        widest = boxes[b].range();
        pick = b;
      }
    if (pick == boxes.size()) break;
    Box& box = boxes[pick];
    const int c = box.widest_channel();
    std::stable_sort(box.colours.begin(), box.colours.end(),
                     [c](const auto& a, const auto& b) { return a.first[c] < b.first[c]; });
    uint64_t total = 0, run = 0;
    for (const auto& e : box.colours) total += e.second;
    size_t cut = 1;
    // Cuts where the lower part holds half the pixels, not half the colours. With counts 5, 1, 1,
    // 1 the total is 8 and the first colour alone gives 2 * 5 >= 8, so the cut is 1.
    for (; cut < box.colours.size(); ++cut) {
      run += box.colours[cut - 1].second;
      if (2 * run >= total) break;
    }
    // With counts 1, 1, 1, 5 the loop runs to its end with cut 4; the clamp makes it 3, so the
    // upper box is not empty.
    cut = std::clamp<size_t>(cut, 1, box.colours.size() - 1);
    Box upper;
    // The upper part is copied out before resize drops it. push_back can move the boxes, so the
    // reference box must not be used after it.
    upper.colours.assign(box.colours.begin() + static_cast<long>(cut), box.colours.end());
    box.colours.resize(cut);
    boxes.push_back(std::move(upper));
  }
  DacPalette pal{};
  for (size_t b = 0; b < boxes.size(); ++b) {
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (const auto& [col, count] : boxes[b].colours) {
      for (int c = 0; c < 3; ++c) sum[c] += col[c] * count;
      n += count;
    }
    // Average weighted by pixel count and rounded: three pixels of 10 and one of 13 give (43 + 2)
    // / 4 = 11.
    for (int c = 0; c < 3; ++c) pal[3 * b + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
  }
  entries = boxes.size();
  return pal;
}

}  // namespace

SharedPalette share_palette(const std::vector<PaletteSource>& sources, const ShareOptions& options) {
  SharedPalette out;
  const auto is_transparent = [&](uint8_t v) { return options.transparent && v == *options.transparent; };
  // The colours each source uses, by index.
  std::map<Rgb, uint64_t> counts;
  std::vector<std::array<bool, 256>> used(sources.size());
  for (size_t s = 0; s < sources.size(); ++s) {
    used[s].fill(false);
    // Transparent pixels are left out, so their index is not marked as used and their colour takes
    // no room in the palette.
    for (uint8_t v : sources[s].image->pixels)
      if (!is_transparent(v)) {
        used[s][v] = true;
        ++counts[colour_at(*sources[s].palette, v)];
      }
  }
  out.colours = counts.size();

  // index (per source) -> index in the shared palette
  std::vector<std::array<uint8_t, 256>> maps(sources.size());
  // Entries of the shared palette that drawn pixels rely on; the choice of the transparent entry
  // below depends on it.
  std::array<bool, 256> taken{};
  const auto reserved_count =
      static_cast<size_t>(std::count(options.reserved.begin(), options.reserved.end(), true));
  // The reserved entries keep the colours the first source has there.
  const auto keep_reserved = [&](DacPalette& pal) {
    for (size_t i = 0; i < 256; ++i)
      if (options.reserved[i] && !sources.empty())
        for (int c = 0; c < 3; ++c) pal[3 * i + c] = (*sources.front().palette)[3 * i + c];
  };
  if (options.onto) {
    out.palette = *options.onto;
    for (size_t s = 0; s < sources.size(); ++s) {
      size_t missing = 0;
      Rgb example{};
      for (size_t i = 0; i < 256; ++i) {
        if (!used[s][i]) continue;
        const Rgb c = colour_at(*sources[s].palette, i);
        size_t at = 256;
        // An exact match at the same index is preferred, even in a reserved entry; then comes the
        // first exact match outside the reserved ones, then the nearest there. 256 means not found
        // yet.
        if (colour_at(out.palette, i) == c) at = i;
        for (size_t j = 0; j < 256 && at == 256; ++j)
          if (!options.reserved[j] && colour_at(out.palette, j) == c) at = j;
        if (at == 256) {
          if (!missing++) example = c;
          at = nearest(out.palette, 256, c, &options.reserved);
          ++out.approximated;
        }
        maps[s][i] = static_cast<uint8_t>(at);
        taken[at] = true;
      }
      // Checked after the whole source has been mapped, so the message can give the full number.
      if (missing && options.exact)
        throw PaletteError(sources[s].name + ": " + std::to_string(missing) +
                           " of its colours are not in the palette (" + text(example) + " is the first)");
    }
  } else {
    // Do the sources agree on the colour of every index they use?
    std::array<std::optional<Rgb>, 256> at_index{};
    bool agree = true;
    for (size_t s = 0; s < sources.size() && agree; ++s)
      for (size_t i = 0; i < 256 && agree; ++i) {
        if (!used[s][i]) continue;
        const Rgb c = colour_at(*sources[s].palette, i);
        if (at_index[i] && *at_index[i] != c) agree = false;
        at_index[i] = c;
      }
    // Also taken when no drawn pixel exists, so median_cut below gets at least one colour. Entries
    // no image uses keep the first source's colours.
    if (agree) {
      out.kept_indices = true;
      out.palette = *sources.front().palette;
      for (size_t i = 0; i < 256; ++i)
        if (at_index[i]) {
          for (int c = 0; c < 3; ++c) out.palette[3 * i + c] = (*at_index[i])[c];
          taken[i] = true;
        }
      for (size_t s = 0; s < sources.size(); ++s)
        for (size_t i = 0; i < 256; ++i) maps[s][i] = static_cast<uint8_t>(i);
    } else if (counts.size() + (counts.count(Rgb{0, 0, 0}) ? 0 : 1) <=
               (options.transparent ? 255u : 256u) - reserved_count) {
      // The union, each colour at its first index where free; entry 0 is black.
      std::map<Rgb, uint8_t> placed;
      std::vector<Rgb> deferred;
      taken[0] = true;
      placed[Rgb{0, 0, 0}] = 0;
      for (size_t s = 0; s < sources.size(); ++s)
        for (size_t i = 0; i < 256; ++i) {
          if (!used[s][i]) continue;
          const Rgb c = colour_at(*sources[s].palette, i);
          if (placed.count(c)) continue;
          if (!taken[i]) {
            taken[i] = true;
            placed[c] = static_cast<uint8_t>(i);
          } else if (std::find(deferred.begin(), deferred.end(), c) == deferred.end()) {
            deferred.push_back(c);
          }
        }
      size_t next = 0;
      for (const Rgb& c : deferred) {
        // A deferred colour may since have found a free index of its own in another source. The
        // size test above leaves enough entries for next to stop before 256.
        if (placed.count(c)) continue;
        while (taken[next] || options.reserved[next] || (options.transparent && next == *options.transparent))
          ++next;
        taken[next] = true;
        placed[c] = static_cast<uint8_t>(next);
      }
      // Has to come before the placed colours are written, since one of them may keep a reserved
      // index that a source uses.
      keep_reserved(out.palette);
      for (const auto& [c, i] : placed)
        for (int k = 0; k < 3; ++k) out.palette[3 * i + k] = c[k];
      for (size_t s = 0; s < sources.size(); ++s)
        for (size_t i = 0; i < 256; ++i)
          if (used[s][i]) maps[s][i] = placed.at(colour_at(*sources[s].palette, i));
    } else {
      if (options.exact) {
        // Gathered source by source, so the message names the image with which the count passes
        // 256.
        std::map<Rgb, bool> seen;
        for (size_t s = 0; s < sources.size(); ++s) {
          for (size_t i = 0; i < 256; ++i)
            if (used[s][i]) seen[colour_at(*sources[s].palette, i)] = true;
          if (seen.size() > 256)
            throw PaletteError(sources[s].name + ": with it the images use " + std::to_string(seen.size()) +
                               " colours, more than one palette of 256 holds");
        }
      }
      // Entry 0 is black, the rest the median cut; one entry stays free for transparent pixels.
      size_t entries = 0;
      const DacPalette cut = median_cut(counts, (options.transparent ? 254 : 255) - reserved_count, entries);
      out.palette.fill(0);
      keep_reserved(out.palette);
      taken[0] = true;
      size_t end = 1;  // the cut's boxes go to the first free entries after 0
      for (size_t b = 0; b < entries; ++b, ++end) {
        while (options.reserved[end]) ++end;
        std::copy(cut.begin() + static_cast<long>(3 * b), cut.begin() + static_cast<long>(3 * b + 3),
                  out.palette.begin() + static_cast<long>(3 * end));
        taken[end] = true;
      }
      for (size_t s = 0; s < sources.size(); ++s)
        for (size_t i = 0; i < 256; ++i)
          if (used[s][i]) {
            const Rgb c = colour_at(*sources[s].palette, i);
            // A pixel on a reserved entry stays there if that entry still has its colour;
            // otherwise it goes to the nearest unreserved entry below end, where the filled ones
            // lie.
            const bool own_reserved = options.reserved[i] && colour_at(out.palette, i) == c;
            maps[s][i] =
                static_cast<uint8_t>(own_reserved ? i : nearest(out.palette, end, c, &options.reserved));
            if (colour_at(out.palette, maps[s][i]) != c) ++out.approximated;
          }
    }
  }
  if (options.transparent) {
    uint8_t t = *options.transparent;
    // The requested index may already be in use, for instance index 0 when black was placed there.
    // Transparent pixels then move to the first entry not taken.
    if (taken[t]) {
      const auto free = std::find(taken.begin(), taken.end(), false);
      if (free == taken.end()) throw PaletteError("no palette entry is left for the transparent pixels");
      t = static_cast<uint8_t>(free - taken.begin());
    }
    out.transparent = t;
  }
  for (size_t s = 0; s < sources.size(); ++s) {
    IndexedImage img = *sources[s].image;
    size_t reserved_pixels = 0;
    for (auto& v : img.pixels) {
      // Tested on the old index, before v is overwritten; the reserved test after it looks at the
      // new one.
      const bool clear = is_transparent(v);
      v = clear ? *out.transparent : maps[s][v];
      reserved_pixels += !clear && options.reserved[v];
    }
    if (reserved_pixels) out.in_reserved.push_back({sources[s].name, reserved_pixels});
    out.images.push_back(std::move(img));
  }
  return out;
}

}  // namespace media
