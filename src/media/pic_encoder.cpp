/*
 * Compresses byte streams into items introduced by code bytes, and joins two such streams, palette
 * and pixels, into a picture. A stream is planned before it is written: Parser finds a cheap chain
 * of items that reproduces the input, then Coder turns each item into bytes. The two halves of
 * Coder must agree on the size of an item, or the plan is made with wrong prices. For the pixels,
 * the permitted code-set sizes are tried in turn and the shortest stream is kept; the palette uses
 * a fixed set.
 */
#include "media/pic_encoder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <string>

namespace media {

namespace {

// Largest value of a 16-bit count field. Input is held to the same length, so distances fit 16
// bits and positions fit the int32_t links in Chains.
constexpr uint32_t kMaxCount = 0xFFFF;
constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kGoodEnough = 192;     // a match this long is taken without searching inside it
constexpr uint32_t kAllLengthsUpTo = 24;  // shorter candidates are relaxed at every length

enum class Kind : uint8_t { kLiteral, kFill, kPair, kCopy, kDeltaCopy, kReverse, kReverseDelta };

struct Item {
  Kind kind = Kind::kLiteral;
  uint32_t length = 1;    // output bytes
  uint32_t distance = 0;  // copies
  uint8_t value = 0;      // fill value, first pair byte or delta
  uint8_t value2 = 0;     // second pair byte
};

// Which items a code set of n codes offers, and what they cost.
struct Coder {
  size_t n;
  std::array<uint8_t, 256> code_of_byte{};  // 0 = ordinary byte
  std::array<uint8_t, 21> byte_of_code{};

  explicit Coder(const std::vector<uint8_t>& codes) : n(codes.size()) {
    for (size_t k = 0; k < codes.size(); ++k) {
      code_of_byte[codes[k]] = static_cast<uint8_t>(k + 1);
      byte_of_code[k + 1] = codes[k];
    }
  }
  bool short_copies() const { return n >= 8; }
  bool extended() const { return n >= 20; }

  // Must return the number of bytes emit() writes, with the same thresholds. A copy of 10 bytes
  // from distance 300 costs 1 + 2 + 1 = 4; from distance 50, with 8 or more codes, it costs 1 + 1
  // + 1 = 3.
  uint32_t cost(const Item& it) const {
    switch (it.kind) {
      case Kind::kLiteral:
        return code_of_byte[it.value] ? 3 : 1;  // a code value needs a fill
      case Kind::kFill:
        return it.length <= 0xFF ? 3 : 4;
      case Kind::kPair:
        return it.length / 2 <= 0xFF ? 4 : 5;
      case Kind::kCopy:
      case Kind::kReverse:
      case Kind::kDeltaCopy:
      case Kind::kReverseDelta: {
        const bool delta = it.kind == Kind::kDeltaCopy || it.kind == Kind::kReverseDelta;
        const uint32_t d = short_copies() && it.distance <= 0xFF ? 1 : 2;
        const uint32_t c = it.length <= 0xFF ? 1 : 2;
        return 1 + d + c + (delta ? 1 : 0);
      }
    }
    return 0;
  }

  // The item must be of a kind the code set has, since pair fills use codes 7 and 8 and the other
  // copies codes 9 to 20. The parser keeps to this by asking short_copies() and extended().
  void emit(std::vector<uint8_t>& out, const Item& it) const {
    auto code = [&](int k) { out.push_back(byte_of_code[k]); };
    auto u16 = [&](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    };
    switch (it.kind) {
      case Kind::kLiteral:
        // A data byte equal to a code value would be read as that code, so it goes out as a fill
        // of length 1.
        if (code_of_byte[it.value]) out.insert(out.end(), {byte_of_code[2], 1, it.value});
        else out.push_back(it.value);
        return;
      case Kind::kFill:
        if (it.length <= 0xFF) {
          code(2);
          out.push_back(static_cast<uint8_t>(it.length));
        } else {
          code(1);
          u16(it.length);
        }
        out.push_back(it.value);
        return;
      case Kind::kPair:
        if (it.length / 2 <= 0xFF) {
          code(8);
          out.push_back(static_cast<uint8_t>(it.length / 2));
        } else {
          code(7);
          u16(it.length / 2);
        }
        out.insert(out.end(), {it.value, it.value2});
        return;
      default:
        break;
    }
    // Copies: the first code of the group, then +0 (d16 c16), +1 (d16 c8), +2 (d8 c16),
    // +3 (d8 c8).
    int base = 3;
    if (it.kind == Kind::kDeltaCopy) base = 9;
    if (it.kind == Kind::kReverse) base = 13;
    if (it.kind == Kind::kReverseDelta) base = 17;
    const bool short_d = short_copies() && it.distance <= 0xFF;
    const bool short_c = it.length <= 0xFF;
    // A delta copy of 10 bytes from distance 5 takes code 9 + 2 + 1 = 12, followed by 5, 10 and
    // the delta.
    code(base + (short_d ? 2 : 0) + (short_c ? 1 : 0));
    if (short_d) out.push_back(static_cast<uint8_t>(it.distance));
    else u16(it.distance);
    if (short_c) out.push_back(static_cast<uint8_t>(it.length));
    else u16(it.length);
    if (it.kind == Kind::kDeltaCopy || it.kind == Kind::kReverseDelta) out.push_back(it.value);
  }
};

// Hash chains over keys of three bytes taken at each position.
class Chains {
 public:
  explicit Chains(size_t n) : head_(1u << kBits, -1), prev_(n, -1) {}
  // The newest position becomes the head, so a walk along the chain meets the nearest candidates
  // first.
  void insert(uint32_t key, uint32_t pos) {
    const uint32_t h = hash(key);
    prev_[pos] = head_[h];
    head_[h] = static_cast<int32_t>(pos);
  }
  // Different keys can share a hash, so what a chain yields is a candidate whose bytes the caller
  // still has to compare.
  int32_t first(uint32_t key) const { return head_[hash(key)]; }
  int32_t next(int32_t pos) const { return prev_[static_cast<size_t>(pos)]; }

 private:
  static constexpr uint32_t kBits = 16;
  static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - kBits); }
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

uint32_t key3(uint8_t a, uint8_t b, uint8_t c) { return uint32_t{a} << 16 | uint32_t{b} << 8 | c; }
// The difference is taken modulo 256: 11 - 15 gives 252, and adding that to 15 in a byte gives 11
// again.
uint8_t diff(uint8_t a, uint8_t b) { return static_cast<uint8_t>(a - b); }

class Parser {
 public:
  Parser(const std::vector<uint8_t>& data, const Coder& coder)
      : d_(data),
        n_(static_cast<uint32_t>(data.size())),
        coder_(coder),
        fwd_(data.size()),
        rev_(data.size()),
        dfwd_(data.size()),
        drev_(data.size()) {}

  // A shortest-path pass over output positions: cost[p] is the fewest bytes found for the first p
  // bytes, via[p] the last item on that way. Every item moves forward by at least 1, so cost[p] is
  // final when the loop gets to p. Empty input gives an empty list.
  std::vector<Item> parse() {
    std::vector<uint32_t> cost(n_ + 1, kUnreached);
    std::vector<Item> via(n_ + 1);
    cost[0] = 0;
    runs();
    uint32_t search_from = 0;
    for (uint32_t p = 0; p < n_; ++p) {
      auto relax = [&](const Item& it) {
        const uint32_t c = cost[p] + coder_.cost(it);
        if (c < cost[p + it.length]) {
          cost[p + it.length] = c;
          via[p + it.length] = it;
        }
      };
      // The literal is relaxed even where searching is switched off; that makes every position
      // reachable, so cost[p] is a real cost here.
      relax(Item{Kind::kLiteral, 1, 0, d_[p], 0});
      // Positions inside a long match are not searched: a best of 200 at p = 100 resumes the
      // search at 300. They are still indexed below, so later copies can use them as sources.
      if (p >= search_from) {
        uint32_t best = 0;
        // Relaxes every length from min_len up to a few dozen, then the longest that keeps an
        // 8-bit count and the longest of all (in steps of `step` output bytes).
        auto offer = [&](Item it, uint32_t max_len, uint32_t min_len, uint32_t step = 1) {
          if (max_len < min_len) return;
          best = std::max(best, max_len);
          // For a copy with max_len 1000 this tries 3 to 24, then 255 and 1000. The short lengths
          // matter because stopping early can let a better item begin sooner.
          for (uint32_t k = min_len; k <= std::min(max_len, kAllLengthsUpTo); k += step) {
            it.length = k;
            relax(it);
          }
          for (uint32_t k : {std::min<uint32_t>(max_len, 0xFF * step), max_len}) {
            it.length = k;
            relax(it);
          }
        };
        offer(Item{Kind::kFill, 0, 0, d_[p], 0}, std::min(run_[p], kMaxCount), 2);
        // A pattern of 4 bytes or more also guarantees that d_[p + 1] exists. The mask drops an
        // odd last byte, because the count is in pairs.
        if (coder_.short_copies() && pair_run_[p] >= 4)
          offer(Item{Kind::kPair, 0, 0, d_[p], d_[p + 1]}, std::min(pair_run_[p], 2 * kMaxCount) & ~1u, 4, 2);
        search(p, offer);
        if (best >= kGoodEnough) search_from = p + best;
      }
      // Indexed after the search, so a position cannot find itself and each candidate lies at
      // distance 1 or more.
      index(p);
    }
    std::vector<Item> items;
    for (uint32_t at = n_; at > 0; at -= via[at].length) items.push_back(via[at]);
    std::reverse(items.begin(), items.end());
    return items;
  }

 private:
  // Lengths of equal-byte runs and of two-byte patterns starting at each position.
  void runs() {
    run_.assign(n_ + 1, 0);
    pair_run_.assign(n_ + 2, 0);
    // Runs backwards because an entry extends the one after it. For ABABA pair_run_ becomes 5, 4,
    // 3, 2, 1: the last two entries are just the bytes left, the others add 1 because the byte two
    // places on is equal.
    for (uint32_t p = n_; p-- > 0;) {
      run_[p] = p + 1 < n_ && d_[p + 1] == d_[p] ? run_[p + 1] + 1 : 1;
      pair_run_[p] = p + 2 < n_ && d_[p + 2] == d_[p] ? pair_run_[p + 1] + 1 : std::min<uint32_t>(2, n_ - p);
    }
  }

  template <class Offer>
  void search(uint32_t p, Offer& offer) {
    if (p + 3 > n_) return;
    const uint32_t limit = std::min(n_ - p, kMaxCount);
    // Forward copies: distance 2 or more.
    {
      uint32_t best_any = 0, dist_any = 0, best_short = 0, dist_short = 0;
      int depth = 32;
      for (int32_t q = fwd_.first(key3(d_[p], d_[p + 1], d_[p + 2])); q >= 0 && depth-- > 0;
           q = fwd_.next(q)) {
        const uint32_t dist = p - static_cast<uint32_t>(q);
        // Distance 1 repeats a single byte, which a fill does at no higher cost.
        if (dist < 2) continue;
        // The source may run past p into bytes this copy itself produces, so the stream relies on
        // copying byte by byte from the front. In ABABABAB the copy at position 2 from distance 2
        // has length 6.
        uint32_t len = 0;
        while (len < limit && d_[p + len] == d_[static_cast<uint32_t>(q) + len]) ++len;
        if (len > best_any) best_any = len, dist_any = dist;
        // The best match within an 8-bit distance is kept apart because it can be a byte cheaper:
        // with 8 codes, 30 bytes from distance 1000 cost 4, 29 bytes from distance 50 cost 3.
        if (dist <= 0xFF && len > best_short) best_short = len, dist_short = dist;
        if (len == limit) break;
      }
      if (best_any) offer(Item{Kind::kCopy, 0, dist_any, 0, 0}, best_any, 3);
      if (best_short && dist_short != dist_any) offer(Item{Kind::kCopy, 0, dist_short, 0, 0}, best_short, 3);
    }
    if (!coder_.extended()) return;
    // Reverse copies: out[p + i] = out[q - i], q = p - distance, distance 1 or more.
    {
      uint32_t best = 0, dist = 0;
      int depth = 12;
      for (int32_t q = rev_.first(key3(d_[p], d_[p + 1], d_[p + 2])); q >= 0 && depth-- > 0;
           q = rev_.next(q)) {
        const auto uq = static_cast<uint32_t>(q);
        // The source runs down to position 0, so it has uq + 1 bytes to give.
        const uint32_t max = std::min(limit, uq + 1);
        uint32_t len = 0;
        while (len < max && d_[p + len] == d_[uq - len]) ++len;
        if (len > best) best = len, dist = p - uq;
      }
      if (best) offer(Item{Kind::kReverse, 0, dist, 0, 0}, best, 3);
    }
    if (p + 4 > n_) return;
    // Copies adding a delta: the same differences between neighbours, another level.
    {
      uint32_t best = 0, dist = 0;
      uint8_t best_delta = 0;
      int depth = 12;
      // Adding a constant to a stretch leaves the differences between neighbours as they are. 10
      // 12 15 11 and 13 15 18 14 both give 2, 3, 252, so they share a key, and the delta is 3.
      const uint32_t key =
          key3(diff(d_[p + 1], d_[p]), diff(d_[p + 2], d_[p + 1]), diff(d_[p + 3], d_[p + 2]));
      for (int32_t q = dfwd_.first(key); q >= 0 && depth-- > 0; q = dfwd_.next(q)) {
        const auto uq = static_cast<uint32_t>(q);
        const uint8_t delta = diff(d_[p], d_[uq]);
        // With delta 0 a plain copy does the same for one byte less.
        if (delta == 0 || p - uq < 2) continue;
        uint32_t len = 0;
        while (len < limit && diff(d_[p + len], d_[uq + len]) == delta) ++len;
        if (len > best) best = len, dist = p - uq, best_delta = delta;
      }
      if (best) offer(Item{Kind::kDeltaCopy, 0, dist, best_delta, 0}, best, 4);
    }
    {
      uint32_t best = 0, dist = 0;
      uint8_t best_delta = 0;
      int depth = 12;
      const uint32_t key =
          key3(diff(d_[p + 1], d_[p]), diff(d_[p + 2], d_[p + 1]), diff(d_[p + 3], d_[p + 2]));
      // The keys in drev_ were taken backwards from their position, so the forward key at p finds
      // stretches that match in reverse apart from the delta.
      for (int32_t q = drev_.first(key); q >= 0 && depth-- > 0; q = drev_.next(q)) {
        const auto uq = static_cast<uint32_t>(q);
        const uint8_t delta = diff(d_[p], d_[uq]);
        if (delta == 0) continue;
        const uint32_t max = std::min(limit, uq + 1);
        uint32_t len = 0;
        while (len < max && diff(d_[p + len], d_[uq - len]) == delta) ++len;
        if (len > best) best = len, dist = p - uq, best_delta = delta;
      }
      if (best) offer(Item{Kind::kReverseDelta, 0, dist, best_delta, 0}, best, 4);
    }
  }

  // Makes position q available as a source for the positions after it.
  void index(uint32_t q) {
    if (q + 3 <= n_) fwd_.insert(key3(d_[q], d_[q + 1], d_[q + 2]), q);
    if (!coder_.extended()) return;
    if (q >= 2) rev_.insert(key3(d_[q], d_[q - 1], d_[q - 2]), q);
    if (q + 4 <= n_)
      dfwd_.insert(key3(diff(d_[q + 1], d_[q]), diff(d_[q + 2], d_[q + 1]), diff(d_[q + 3], d_[q + 2])), q);
    if (q >= 3)
      drev_.insert(key3(diff(d_[q - 1], d_[q]), diff(d_[q - 2], d_[q - 1]), diff(d_[q - 3], d_[q - 2])), q);
  }

  const std::vector<uint8_t>& d_;
  uint32_t n_;
  const Coder& coder_;
  Chains fwd_, rev_, dfwd_, drev_;
  std::vector<uint32_t> run_, pair_run_;
};

}  // namespace

// Returns at most 256 values. If a picture uses just the values 0 to 15, a count of 4 gives 255,
// 254, 253, 252, and no pixel then has to be escaped.
std::vector<uint8_t> rarest_codes(const std::vector<uint8_t>& data, size_t count) {
  std::array<uint32_t, 256> freq{};
  for (uint8_t b : data) ++freq[b];
  std::array<uint8_t, 256> order;
  std::iota(order.begin(), order.end(), 0);
  // Rarest first; among equals the higher values, which indexed pictures use least.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint8_t a, uint8_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a > b; });
  return std::vector<uint8_t>(order.begin(), order.begin() + static_cast<long>(std::min<size_t>(count, 256)));
}

std::vector<uint8_t> encode_pic_stream(const std::vector<uint8_t>& data, const PicStreamOptions& options) {
  const auto& codes = options.codes;
  if (codes.size() != 4 && codes.size() != 8 && codes.size() != 20)
    throw PicError("a code set has 4, 8 or 20 codes, not " + std::to_string(codes.size()));
  // The codes must differ so that a byte value stands for one code, and so that the repeated first
  // code in the header can be told from the second code.
  std::array<bool, 256> seen{};
  for (uint8_t c : codes) {
    if (seen[c]) throw PicError("code value " + std::to_string(c) + " is listed twice");
    seen[c] = true;
  }
  if (data.size() > kMaxCount) throw PicError("a stream holds at most 65535 bytes");
  Coder coder(codes);
  std::vector<uint8_t> out;
  if (options.write_header) {
    // The first code written once, twice or three times says how many follow.
    const size_t repeats = codes.size() == 4 ? 1 : codes.size() == 8 ? 2 : 3;
    out.insert(out.end(), repeats - 1, codes[0]);
    out.insert(out.end(), codes.begin(), codes.end());
  }
  for (const Item& it : Parser(data, coder).parse()) coder.emit(out, it);
  // Fills from the parser have a count of at least 1, so a count of 0 is free to mark the end.
  out.insert(out.end(), {codes[1], 0x00});  // code 2 with count 0
  return out;
}

std::vector<uint8_t> encode_pic(const IndexedImage& image, const DacPalette& palette,
                                const PicOptions& options) {
  if (image.width != 320 || image.height != 200 || image.pixels.size() != 64000)
    throw PicError("a picture is 320 x 200, not " + std::to_string(image.width) + " x " +
                   std::to_string(image.height));
  static const std::vector<uint8_t> kDefaultCodes = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9,
                                                     0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2,
                                                     0xF1, 0xF0, 0xEF, 0xEE, 0xED, 0xEC};
  const std::vector<uint8_t> pal(palette.begin(), palette.end());
  const std::vector<uint8_t> palette_block = encode_pic_stream(pal, {kDefaultCodes, false});
  // Offset of the pixel stream from the start of the output: the FFh byte, the two offset bytes
  // and the palette block.
  const size_t l = 3 + palette_block.size();
  if (l > 978)
    throw PicError("the palette block takes " + std::to_string(palette_block.size()) +
                   " bytes, more than 975");
  std::vector<uint8_t> best;
  for (size_t n : {size_t{4}, size_t{8}, size_t{20}}) {
    if (options.code_count && options.code_count != n) continue;
    std::vector<uint8_t> pixels = encode_pic_stream(image.pixels, {rarest_codes(image.pixels, n), true});
    // A stream has at least its header and end item, so best stays empty only if code_count
    // matched none of the sizes. On a tie the smaller code set is kept.
    if (best.empty() || pixels.size() < best.size()) best = std::move(pixels);
  }
  if (best.empty())
    throw PicError("a code set has 4, 8 or 20 codes, not " + std::to_string(options.code_count));
  // Sized once and filled by index: appending to a three-byte vector made GCC 12 (-O3) see
  // a copy past its end that cannot happen.
  std::vector<uint8_t> out(3 + palette_block.size() + best.size());
  out[0] = 0xFF;
  out[1] = static_cast<uint8_t>(l);
  out[2] = static_cast<uint8_t>(l >> 8);
  std::copy(palette_block.begin(), palette_block.end(), out.begin() + 3);
  std::copy(best.begin(), best.end(), out.begin() + 3 + static_cast<std::ptrdiff_t>(palette_block.size()));
  return out;
}

}  // namespace media
