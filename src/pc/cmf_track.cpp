/*
 * Reads a CMF header out of the PC's memory and steps through the MIDI events of its music block.
 * A caller alternates read_delta and read_event; both draw their bytes through one bounds-checked
 * reader, so they share the position and the running status.
 */
#include "pc/cmf_track.h"

namespace pc {

std::optional<CmfHeader> CmfHeader::parse(const Memory& mem, uint32_t at, uint16_t size_bytes) {
  if (size_bytes < kMinBytes) return std::nullopt;
  if (mem.read8(at) != 'C' || mem.read8(at + 1) != 'T' || mem.read8(at + 2) != 'M' ||
      mem.read8(at + 3) != 'F')
    return std::nullopt;
  CmfHeader h;
  h.version = mem.read16(at + 0x04);
  h.instrument_offset = mem.read16(at + 0x06);
  h.music_offset = mem.read16(at + 0x08);
  h.ticks_per_quarter = mem.read16(at + 0x0A);
  h.ticks_per_second = mem.read16(at + 0x0C);
  // Version 1.0 counts the instruments in a byte, later versions in a word.
  h.instrument_count = h.version >= 0x0101 ? mem.read16(at + 0x24) : mem.read8(at + 0x24);
  return h;
}

bool MidiTrackReader::byte(uint8_t& v) {
  if (!mem_ || pos_ >= end_) return false;
  v = mem_->read8(pos_++);
  return true;
}

// Takes seven bits per byte, high bits first, while bit 7 says another byte follows: 81h 48h gives
// 1 x 128 + 72 = 200.
bool MidiTrackReader::variable_length(uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!byte(b)) return false;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;  // a fifth continuation byte is not allowed; take what was read
}

bool MidiTrackReader::read_delta(uint32_t& ticks) { return variable_length(ticks); }

bool MidiTrackReader::read_event(MidiEvent& e) {
  e = MidiEvent{};
  uint8_t b = 0;
  if (!byte(b)) return false;
  if (b & 0x80) {
    e.status = b;
    // Only channel messages set the running status; F0h and above leave it as it was.
    if (b < 0xF0) running_status_ = b;
    if (b >= 0xF0) {
      if (b == 0xFF) {
        if (!byte(e.meta_type)) return false;
      } else if (b != 0xF0 && b != 0xF7) {
        return true;  // system common and real-time messages carry nothing we use
      }
      uint32_t length = 0;
      if (!variable_length(length)) return false;
      // Comparing with the bytes left, not adding first, keeps a huge length from wrapping the
      // position round; it then stops at the end.
      pos_ = (end_ - pos_ < length) ? end_ : pos_ + length;
      return true;
    }
    if (!byte(b)) return false;
  } else {
    if (running_status_ == 0) return false;
    e.status = running_status_;
  }
  e.data1 = b & 0x7F;
  const uint8_t kind = e.status & 0xF0;
  // Program change (Cxh) and channel pressure (Dxh) have a single data byte.
  if (kind != 0xC0 && kind != 0xD0) {
    if (!byte(b)) return false;
    e.data2 = b & 0x7F;
  }
  return true;
}

}  // namespace pc
