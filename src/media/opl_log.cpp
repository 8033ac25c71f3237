/*
 * Records timed FM register writes and turns them into a VGM or a DRO file. Calls to write() fill
 * one list in memory; file() then walks it, turning sample positions into waits between register
 * commands, and changes nothing, so it can be called again. Whether the log needs an OPL3 is
 * learned from the writes and shapes the output as a whole, so a file is best made after the last
 * write.
 */
#include "media/opl_log.h"

#include <algorithm>
#include <stdexcept>

namespace media {

namespace {

constexpr uint32_t kYm3812ClockHz = 3579545, kYmf262ClockHz = 14318180;
constexpr uint32_t kVgmVersion = 0x151;
constexpr size_t kVgmHeaderBytes = 0x80;

// Overwrites four bytes in place, low byte first. It fills header fields whose values are known
// only later, so `at + 4` must lie within the vector.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void push16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void push32(std::vector<uint8_t>& out, uint32_t v) {
  push16(out, v & 0xFFFF);
  push16(out, v >> 16);
}

// VGM's waits: 1..16 samples in one byte, 735 and 882 (a 60 and 50 Hz frame), else 16 bits.
void vgm_wait(std::vector<uint8_t>& out, uint64_t samples) {
  // A wait of 0 writes nothing. Long waits are split: 70000 samples become 65535 and 4465, and a
  // remainder of 735, 882 or at most 16 still gets its short form.
  while (samples > 0) {
    if (samples <= 16) {
      out.push_back(static_cast<uint8_t>(0x70 + samples - 1));
      return;
    }
    if (samples == 735 || samples == 882) {
      out.push_back(samples == 735 ? 0x62 : 0x63);
      return;
    }
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(samples, 0xFFFF));
    out.push_back(0x61);
    push16(out, n);
    samples -= n;
  }
}

// GD3's strings: UTF-16LE, each ending in a zero (the tag's text here is ASCII).
void gd3_string(std::vector<uint8_t>& out, const std::string& s) {
  for (unsigned char c : s) push16(out, c < 0x80 ? c : '?');
  push16(out, 0);
}

// Rounds to the nearest millisecond; half the rate is added before the division.
uint32_t to_ms(uint64_t sample) {
  return static_cast<uint32_t>((sample * 1000 + kVgmRateHz / 2) / kVgmRateHz);
}

}  // namespace

OplLog::OplLog(OplLogTags tags) : tags_(std::move(tags)) {}

void OplLog::write(uint64_t sample, uint16_t reg, uint8_t value) {
  // Tested before the push, so a log at its limit throws and stays as it was. The limit is on the
  // memory of the list, not on the size of the finished file.
  if ((writes_.size() + 1) * sizeof(Write) > kMaxOplLogBytes)
    throw std::length_error("more FM register writes than a music file of " +
                            std::to_string(kMaxOplLogBytes >> 20) + " MiB holds");
  // Once set this stays set: one write to the second bank makes the whole log an OPL3 log.
  if (reg >= 0x100 || (reg == 0x105 && (value & 1))) opl3_ = true;
  // Bit 8 is the bank and the low eight bits the register; higher bits are dropped.
  writes_.push_back({sample, static_cast<uint16_t>(reg & 0x1FF), value});
}

std::vector<uint8_t> OplLog::file(Format format, uint64_t total_samples) const {
  return format == Format::Vgm ? vgm(total_samples) : dro(total_samples);
}

std::vector<uint8_t> OplLog::vgm(uint64_t total_samples) const {
  std::vector<uint8_t> out(kVgmHeaderBytes, 0);
  out[0] = 'V';
  out[1] = 'g';
  out[2] = 'm';
  out[3] = ' ';
  put32(out, 0x08, kVgmVersion);
  put32(out, 0x34, static_cast<uint32_t>(kVgmHeaderBytes - 0x34));  // data offset, from 0x34
  // Only the chip in use gets a clock; the other's field stays 0, which in VGM means the chip is
  // absent.
  put32(out, opl3_ ? 0x5C : 0x50, opl3_ ? kYmf262ClockHz : kYm3812ClockHz);
  uint64_t now = 0;
  for (const Write& w : writes_) {
    // A write stamped earlier than the one before it gets no wait, so the subtraction cannot wrap
    // and time never runs backwards.
    vgm_wait(out, w.sample - std::min(now, w.sample));
    now = std::max(now, w.sample);
    // 5Ah addresses the YM3812, 5Eh and 5Fh the two banks of the YMF262. In an OPL3 log even
    // writes made before the first second-bank one use 5Eh, since only that chip is declared.
    out.push_back(!opl3_ ? 0x5A : w.reg & 0x100 ? 0x5F : 0x5E);
    out.push_back(static_cast<uint8_t>(w.reg));
    out.push_back(w.value);
  }
  // The file lasts at least until its last write, even when the caller gives a smaller total.
  const uint64_t total = std::max(total_samples, now);
  vgm_wait(out, total - now);
  out.push_back(0x66);
  if (total > UINT32_MAX) throw std::length_error("more samples than a VGM file counts");
  put32(out, 0x18, static_cast<uint32_t>(total));

  const size_t gd3 = out.size();
  // VGM offsets count from their own field's position, hence the subtraction here and of 4 for the
  // file size below.
  put32(out, 0x14, static_cast<uint32_t>(gd3 - 0x14));
  // Built apart because the tag states its length first. The fields are told apart by position
  // alone, so an empty one must still write its terminator.
  std::vector<uint8_t> text;
  gd3_string(text, tags_.track);
  gd3_string(text, "");
  gd3_string(text, tags_.game);
  gd3_string(text, "");
  gd3_string(text, tags_.system);
  gd3_string(text, "");
  gd3_string(text, tags_.author);
  gd3_string(text, "");
  gd3_string(text, "");  // date
  gd3_string(text, tags_.made_by);
  gd3_string(text, "");  // notes
  out.insert(out.end(), {'G', 'd', '3', ' '});
  push32(out, 0x100);
  push32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  put32(out, 0x04, static_cast<uint32_t>(out.size() - 4));
  return out;
}

std::vector<uint8_t> OplLog::dro(uint64_t total_samples) const {
  // The code map: each register written, by first use; bit 7 of a code selects the second bank.
  std::vector<uint8_t> codemap;
  std::array<int, 256> code_of{};
  code_of.fill(-1);
  for (const Write& w : writes_) {
    // Only the low byte is looked up, so the same register in both banks shares one code.
    const uint8_t r = static_cast<uint8_t>(w.reg);
    if (code_of[r] >= 0) continue;
    // Codes have seven bits and two values go to the delays, which leaves 126: registers take
    // 0..125, the delays 126 and 127.
    if (codemap.size() == 126)
      throw std::length_error(
          "more than 126 distinct FM registers written; a DRO file's code map holds fewer");
    code_of[r] = static_cast<int>(codemap.size());
    codemap.push_back(r);
  }
  const auto short_delay = static_cast<uint8_t>(codemap.size()),
             long_delay = static_cast<uint8_t>(codemap.size() + 1);
  std::vector<uint8_t> data;
  uint32_t pairs = 0;
  uint32_t now_ms = 0;
  // Long delays count blocks of 256 ms and short ones single milliseconds, both stored less one.
  // 1000 ms becomes a long delay of 3 blocks (byte 2) and a short one of 232 ms (byte 231).
  auto delay = [&](uint32_t ms) {
    while (ms > 256) {
      const uint32_t n = std::min<uint32_t>(ms / 256, 256);
      data.insert(data.end(), {long_delay, static_cast<uint8_t>(n - 1)});
      ++pairs;
      ms -= n * 256;
    }
    if (ms > 0) {
      data.insert(data.end(), {short_delay, static_cast<uint8_t>(ms - 1)});
      ++pairs;
    }
  };
  for (const Write& w : writes_) {
    // Each absolute time is rounded and then the difference taken, so rounding errors do not add
    // up over the song.
    const uint32_t at = to_ms(w.sample);
    if (at > now_ms) {
      delay(at - now_ms);
      now_ms = at;
    }
    data.push_back(static_cast<uint8_t>(code_of[w.reg & 0xFF] | (w.reg & 0x100 ? 0x80 : 0)));
    data.push_back(w.value);
    ++pairs;
  }
  const uint32_t total_ms = std::max(to_ms(total_samples), now_ms);
  delay(total_ms - now_ms);

  std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
  push16(out, 2);  // version 2.0
  push16(out, 0);
  // The length counts pairs of bytes, delays included, so each two-byte push above must raise it
  // by one.
  push32(out, pairs);
  push32(out, total_ms);
  out.push_back(opl3_ ? 2 : 0);  // hardware: OPL2, or OPL3
  out.push_back(0);              // commands and data interleaved
  out.push_back(0);              // no compression
  out.push_back(short_delay);
  out.push_back(long_delay);
  out.push_back(static_cast<uint8_t>(codemap.size()));
  out.insert(out.end(), codemap.begin(), codemap.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace media
