/*
 * Serves keyboard requests from a ring buffer whose keys and pointers live in the PC's own memory,
 * so code that changes them there changes the state used here. The constructor empties the buffer
 * and hooks INT 16h; push_key then moves the tail, and reads through the interrupt move the head.
 * A blocking read lets the machine's clock run until an event has put in a key.
 */
#include "pc/bios_keyboard.h"

#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint32_t kHead = 0x41A;
constexpr uint32_t kTail = 0x41C;
constexpr uint32_t kShiftFlags = 0x417;
constexpr uint32_t kBufferStartPtr = 0x480;  // buffer start and end, as offsets in 0040h
constexpr uint32_t kBufferEndPtr = 0x482;
constexpr uint16_t kBufferStart = 0x001E;
constexpr uint16_t kBufferEnd = 0x003E;

uint16_t next_slot(uint16_t offset) {
  // Slots are two bytes wide and the last one is 3Ch: 3Ch + 2 gives 3Eh, which wraps to 1Eh.
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= kBufferEnd ? kBufferStart : offset;
}

// A head or tail offset as found in memory, kept inside the buffer whatever was written there.
uint16_t slot(uint16_t offset) {
  if (offset < kBufferStart || offset >= kBufferEnd) return kBufferStart;
  // Key words sit at even offsets, so an odd pointer such as 21h is taken as 20h.
  return static_cast<uint16_t>(offset & ~1u);
}

}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine) : machine_(machine) {
  Memory& mem = machine.memory();
  mem.write16(kHead, kBufferStart);
  mem.write16(kTail, kBufferStart);
  mem.write16(kBufferStartPtr, kBufferStart);
  mem.write16(kBufferEndPtr, kBufferEnd);
  machine.set_vector(0x16, machine.allocate_routine([this](Regs& r) { handle(r); }, "bios keyboard"));
}

bool BiosKeyboard::push_key(uint16_t key_word) {
  Memory& mem = machine_.memory();
  const uint16_t tail = slot(mem.read16(kTail));
  const uint16_t next = next_slot(tail);
  // Equal pointers mean an empty buffer, so the tail may not catch up with the head; the 16 slots
  // therefore hold at most 15 keys.
  if (next == slot(mem.read16(kHead))) return false;
  mem.write16(0x400u + tail, key_word);
  mem.write16(kTail, next);
  return true;
}

bool BiosKeyboard::has_key() const {
  const Memory& mem = machine_.memory();
  return slot(mem.read16(kHead)) != slot(mem.read16(kTail));
}

uint16_t BiosKeyboard::peek() const {
  return machine_.memory().read16(0x400u + slot(machine_.memory().read16(kHead)));
}

uint16_t BiosKeyboard::pop() {
  Memory& mem = machine_.memory();
  const uint16_t head = slot(mem.read16(kHead));
  const uint16_t key = mem.read16(0x400u + head);
  mem.write16(kHead, next_slot(head));
  return key;
}

void BiosKeyboard::handle(Regs& regs) {
  switch (regs.ah()) {
    case 0x00:
    case 0x10:
      if (!has_key()) {
        if (empty_wait_listener_) empty_wait_listener_();
        // Time moves from event to event until a key arrives; the host never spins.
        while (!has_key()) {
          if (!machine_.clock().advance_to_next_event())
            throw MachineStop{"keyboard wait with nothing scheduled"};
        }
      }
      regs.ax = pop();
      break;
    case 0x01:
    case 0x11:
      // The poll comes before the test, so a key pushed during it is reported by this same call.
      machine_.poll(PollSource::kKeyboard);
      if (has_key()) {
        regs.ax = peek();
        regs.zero = false;
      } else {
        regs.zero = true;
      }
      break;
    case 0x02:
      regs.set_al(machine_.memory().read8(kShiftFlags));
      break;
    default:
      break;
  }
}

}  // namespace pc
