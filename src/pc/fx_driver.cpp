/*
 * Implements a resident music driver inside the virtual PC, reached through an interrupt vector
 * and clocked by the timer interrupt. A program first has a song inspected, then gives an area for
 * each instrument, then loads and starts it; read_song() refuses to work out of that order.
 * Playback is a cycle: on_timer() moves the horizon, arm() schedules the next event if it falls
 * before it, and run_due() plays what is due and arms again. stop_playback() is the common way out
 * and leaves no event scheduled.
 */
#include "pc/fx_driver.h"

#include <algorithm>
#include <optional>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/opl_chip.h"
#include "pc/pit.h"

namespace pc {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr char kSignature[] = "FXDRIVER";
// The signature fills 12h to 19h, so the timer entry and the header buffer in the same segment lie
// clear of it.
constexpr uint16_t kTimerEntryOffset = 0x20;
constexpr uint16_t kHeaderBufferOffset = 0x40;

enum Function : uint16_t {
  kLoadSong = 0x00,
  kAudible = 0x01,
  kSilent = 0x03,
  kStart = 0x04,
  kStopAll = 0x05,
  kItemArea = 0x10,
  kStatus = 0x12,
  kRemove = 0x13,
  kInspectSong = 0x14,
  kItemSize = 0x15,
  kLoop = 0x18,
  kFadeOut = 0x19,
};

}  // namespace

FxDriver::FxDriver(Machine& machine)
    : machine_(machine),
      sequencer_(
          [&machine](uint8_t index, uint8_t value) {
            // The index must go out before the value, since the data port writes whichever
            // register was selected last.
            machine.out8(OplChip::kAdlibPort, index);
            machine.out8(OplChip::kAdlibPort + 1, value);
          },
          [this](uint16_t index, FmSequencer::Instrument& out) { return read_instrument(index, out); }) {
  Memory& mem = machine.memory();
  psp_ = machine.device<Dos>().load_resident(kProgramName, kResidentParas);
  env_ = mem.read16(FarPtr{psp_, 0x2C});
  // The PSP takes 10h paragraphs and the driver's code and data another 10h, which puts the song
  // buffer at psp + 20h.
  code_seg_ = static_cast<uint16_t>(psp_ + 0x10);
  song_seg_ = static_cast<uint16_t>(psp_ + 0x20);
  entry_ = FarPtr{code_seg_, 0};
  timer_entry_ = FarPtr{code_seg_, kTimerEntryOffset};
  for (int i = 0; i < 8; ++i)
    mem.write8(entry_ + (kSignatureOffset + i), static_cast<uint8_t>(kSignature[i]));

  machine.define_routine(
      entry_, [this](Regs& r) { call(r); }, "fx driver");
  machine.define_routine(
      timer_entry_,
      [this](Regs& r) {
        // The previous handler is called even after removal: a program that hooked 08h later may
        // still chain to this entry.
        if (resident_) on_timer();
        machine_.call_far(previous_timer_, r);
      },
      "fx driver timer");
  previous_entry_ = machine.vector(kVector);
  machine.set_vector(kVector, entry_);
  previous_timer_ = machine.vector(0x08);
  machine.set_vector(0x08, timer_entry_);
  resident_ = true;

  sequencer_.reset();
  sequencer_.set_muted(true);
}

FxDriver::~FxDriver() = default;

bool FxDriver::signature_at_vector() const { return resident_ && machine_.vector(kVector) == entry_; }

Regs FxDriver::dos(Regs r) {
  machine_.intr(0x21, r);
  return r;
}

void FxDriver::call(Regs& regs) {
  machine_.trace().record(trace_key::kFxCalls, regs.ax);
  if (!resident_) return;
  // Handlers work from this copy, and it is put back at the end, so a caller sees no register
  // change but a result in BX.
  const Regs in = regs;
  std::optional<uint16_t> result;
  switch (in.ax) {
    case kLoadSong:
      loaded_ = read_song(FarPtr{in.bx, in.cx});
      break;
    case kAudible:
      audible_ = true;
      apply_volume();
      break;
    case kSilent:
      audible_ = false;
      apply_volume();
      break;
    case kStart:
      start();
      break;
    case kStopAll:
      stop_all();
      break;
    case kItemArea:
      if (in.bx < items_.size()) items_[in.bx] = in.cx;
      break;
    case kStatus:
      // The poll can move time on and so play the song's last event, which is why playing_ is read
      // after it.
      machine_.poll(PollSource::kFxDriver);
      result = playing_ ? 1 : 0;
      break;
    case kRemove:
      remove();
      break;
    case kInspectSong:
      result = inspect_song(FarPtr{in.bx, in.cx});
      break;
    case kItemSize:
      result = kItemBytes;
      break;
    case kLoop:
      looping_ = (in.bx & 1) != 0;
      break;
    case kFadeOut:
      // A second request during a fade is ignored, so it cannot start the fade over.
      if (playing_ && !fading_) {
        fading_ = true;
        fade_start_tick_ = machine_.clock().now();
      }
      break;
    default:
      break;
  }
  regs = in;
  if (result) regs.bx = *result;
}

uint16_t FxDriver::inspect_song(FarPtr name) {
  stop_playback();
  loaded_ = false;
  // Forgotten before the file is opened: if the inspection fails, items_ stays empty and
  // read_song() refuses to load.
  items_.clear();
  const FarPtr buf{code_seg_, kHeaderBufferOffset};
  Regs r = dos(Regs{.ax = 0x3D00, .dx = name.off, .ds = name.seg});
  if (r.carry) return 0;
  const uint16_t handle = r.ax;
  r = dos(Regs{.ax = 0x3F00, .bx = handle, .cx = CmfHeader::kBytes, .dx = buf.off, .ds = buf.seg});
  const uint16_t got = r.carry ? 0 : r.ax;
  // Seeking 0 bytes from the end returns the file's length in DX:AX.
  r = dos(Regs{.ax = 0x4202, .bx = handle, .cx = 0, .dx = 0});
  const uint32_t length = r.carry ? 0 : (uint32_t{r.dx} << 16) | r.ax;
  dos(Regs{.ax = 0x3E00, .bx = handle});

  const std::optional<CmfHeader> h = CmfHeader::parse(machine_.memory(), buf.linear(), got);
  // No instruments would look like the failure result 0, and due_tick() divides by the tick rate.
  if (!h || h->instrument_count == 0 || h->ticks_per_second == 0) return 0;
  // Worked out in 32 bits so that it cannot wrap: 16 records at offset 40 end at 40 + 256 = 296,
  // which may equal the length but not pass it.
  const uint32_t instruments_end = h->instrument_offset + uint32_t{h->instrument_count} * kItemBytes;
  if (instruments_end > length || h->music_offset >= length) return 0;
  if (length - h->music_offset > kMaxMusicBytes) return 0;
  header_ = *h;
  items_.assign(h->instrument_count, 0);
  return h->instrument_count;
}

bool FxDriver::read_song(FarPtr name) {
  stop_playback();
  // Every instrument needs an area before the file is read, because segment 0 stands for one not
  // given.
  if (items_.empty() || std::count(items_.begin(), items_.end(), 0) != 0) return false;
  const FarPtr buf{code_seg_, kHeaderBufferOffset};
  Regs r = dos(Regs{.ax = 0x3D00, .dx = name.off, .ds = name.seg});
  if (r.carry) return false;
  const uint16_t handle = r.ax;
  auto read = [&](FarPtr to, uint16_t count) {
    Regs rr = dos(Regs{.ax = 0x3F00, .bx = handle, .cx = count, .dx = to.off, .ds = to.seg});
    // A short read counts as a failure, so a truncated file is not taken for a loaded song.
    return !rr.carry && rr.ax == count;
  };
  auto seek = [&](uint8_t origin, uint16_t distance) {
    Regs rr = dos(Regs{.ax = static_cast<uint16_t>(0x4200 | origin), .bx = handle, .cx = 0, .dx = distance});
    return rr.carry ? std::optional<uint32_t>{} : std::optional<uint32_t>{(uint32_t{rr.dx} << 16) | rr.ax};
  };

  bool ok = false;
  // Runs once; each break leads to the single close below, so the handle is released on failure
  // too.
  do {
    const Regs hr =
        dos(Regs{.ax = 0x3F00, .bx = handle, .cx = CmfHeader::kBytes, .dx = buf.off, .ds = buf.seg});
    const std::optional<CmfHeader> h =
        CmfHeader::parse(machine_.memory(), buf.linear(), hr.carry ? 0 : hr.ax);
    // The file must still be the song that was looked at.
    if (!h || h->instrument_count != header_.instrument_count ||
        h->instrument_offset != header_.instrument_offset || h->music_offset != header_.music_offset)
      break;
    const std::optional<uint32_t> length = seek(2, 0);
    if (!length || *length <= h->music_offset) break;
    const uint32_t music_bytes = *length - h->music_offset;
    if (music_bytes > kMaxMusicBytes) break;
    if (!seek(0, h->instrument_offset)) break;
    bool items_ok = true;
    // One seek is enough, as the records follow each other and each read moves the file position
    // on by 16 bytes. After a failed read the rest are skipped.
    for (uint16_t seg : items_) items_ok = items_ok && read(FarPtr{seg, 0}, kItemBytes);
    if (!items_ok || !seek(0, h->music_offset)) break;
    if (!read(FarPtr{song_seg_, 0}, static_cast<uint16_t>(music_bytes))) break;
    header_ = *h;
    song_bytes_ = music_bytes;
    const uint32_t begin = FarPtr{song_seg_, 0}.linear();
    track_ = MidiTrackReader(&machine_.memory(), begin, begin + music_bytes);
    ok = true;
  } while (false);
  dos(Regs{.ax = 0x3E00, .bx = handle});
  return ok;
}

bool FxDriver::read_instrument(uint16_t index, FmSequencer::Instrument& out) const {
  if (index >= items_.size() || items_[index] == 0) return false;
  for (uint16_t i = 0; i < kItemBytes; ++i) out[i] = machine_.memory().read8(FarPtr{items_[index], i});
  return true;
}

uint64_t FxDriver::due_tick(uint64_t song_tick) const {
  // Counted from the start of the song each time, so rounding never adds up: at 96 ticks per
  // second, tick 192 falls exactly 2 * kPitHz after the start. The 128-bit product keeps a
  // long-looping song from overflowing before the division.
  return start_tick_ +
      static_cast<uint64_t>(u128{passes_ticks_ + song_tick} * kPitHz / header_.ticks_per_second);
}

void FxDriver::start() {
  if (!loaded_) return;
  stop_playback();
  sequencer_.reset();
  track_.rewind();
  start_tick_ = machine_.clock().now();
  passes_ticks_ = 0;
  song_tick_ = 0;
  playing_ = true;
  // Needed after the reset, which clears the attenuation but not the mute; fading_ is already
  // false, so the song starts at full volume if audible.
  apply_volume();
  uint32_t delta = 0;
  if (!track_.read_delta(delta)) {
    stop_playback();
    return;
  }
  song_tick_ = delta;
  run_due();
}

bool FxDriver::end_of_pass() {
  const uint64_t end_tick = song_tick_;
  uint32_t delta = 0;
  // A looping song of zero length would be due again at once and keep run_due() from ever
  // returning, so it ends instead.
  if (looping_ && end_tick > 0) {
    // Keeps time running across passes: after a pass of 960 ticks, an event at tick 48 of the next
    // is due at tick 1008.
    passes_ticks_ += end_tick;
    sequencer_.all_notes_off();
    track_.rewind();
    if (track_.read_delta(delta)) {
      song_tick_ = delta;
      return true;
    }
  }
  stop_playback();
  return false;
}

void FxDriver::run_due() {
  // The scheduled event that led here is spent, and arm() does nothing while this is set.
  pending_event_ = 0;
  const uint64_t now = machine_.clock().now();
  // Several events can share a moment, and others may be overdue, so the loop goes on until the
  // next one lies in the future.
  while (playing_ && due_tick(song_tick_) <= now) {
    MidiEvent e;
    if (!track_.read_event(e) || e.end_of_track()) {
      if (!end_of_pass()) return;
      continue;
    }
    // System and meta events are left out, but the delta after them still counts.
    if (e.status < 0xF0) sequencer_.event(e.status, e.data1, e.data2);
    uint32_t delta = 0;
    if (!track_.read_delta(delta)) {
      if (!end_of_pass()) return;
      continue;
    }
    song_tick_ += delta;
  }
  arm();
}

void FxDriver::arm() {
  if (!playing_ || pending_event_ != 0) return;
  const uint64_t due = due_tick(song_tick_);
  if (due >= horizon_tick_) return;  // the next timer interrupt takes it on
  // An overdue event is scheduled for now, not for a time already past.
  pending_event_ = machine_.clock().schedule(std::max(due, machine_.clock().now()), [this] { run_due(); });
}

void FxDriver::on_timer() {
  const uint64_t now = machine_.clock().now();
  // Set before arm(), which compares the next event with it. The period is read at each interrupt,
  // so a reprogrammed timer is followed.
  horizon_tick_ = now + machine_.pit().period_ticks();
  if (fading_) {
    if (now - fade_start_tick_ >= kFadeTicks) stop_playback();
    else apply_volume();
  }
  arm();
}

void FxDriver::apply_volume() {
  sequencer_.set_muted(!audible_);
  uint8_t attenuation = 0;
  if (fading_) {
    const uint64_t elapsed = std::min(machine_.clock().now() - fade_start_tick_, kFadeTicks);
    // Rises evenly from 0 to 63 steps: halfway through the fade it is 63 / 2, truncated to 31.
    attenuation = static_cast<uint8_t>(elapsed * FmSequencer::kMaxAttenuation / kFadeTicks);
  }
  sequencer_.set_attenuation(attenuation);
}

void FxDriver::stop_playback() {
  // Without this, an event left over from the old song would call run_due() in the next one.
  machine_.clock().cancel(pending_event_);
  pending_event_ = 0;
  playing_ = false;
  fading_ = false;
  sequencer_.all_notes_off();
}

void FxDriver::stop_all() {
  stop_playback();
  audible_ = false;
  sequencer_.set_muted(true);
}

void FxDriver::remove() {
  stop_all();
  // A vector is put back just when it still points here; otherwise restoring it would cut off
  // whoever hooked it later.
  if (machine_.vector(0x08) == timer_entry_) machine_.set_vector(0x08, previous_timer_);
  if (machine_.vector(kVector) == entry_) machine_.set_vector(kVector, previous_entry_);
  resident_ = false;
  dos(Regs{.ax = 0x4900, .es = psp_});
}

}  // namespace pc
