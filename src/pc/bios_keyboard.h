// The keyboard BIOS on INT 16h: 00h/10h wait for a key and take it, 01h/11h look at the next
// key without taking it, 02h shift flags. Keys wait in the BIOS data area's ring buffer of
// 16 words (0040:001E..003D, head at 0040:001A, tail at 0040:001C), one slot always empty.
// Front-ends put keys in with push_key.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/device.h"
#include "pc/regs.h"

namespace pc {

class Machine;

class BiosKeyboard final : public Device {
 public:
  explicit BiosKeyboard(Machine& machine);

  // Appends a key word (scan code << 8 | ASCII); false when the buffer is full.
  bool push_key(uint16_t key_word);
  bool has_key() const;
  // Called when a blocking read (00h/10h) starts and finds the buffer empty.
  void set_empty_wait_listener(std::function<void()> listener) { empty_wait_listener_ = std::move(listener); }

 private:
  void handle(Regs& regs);
  uint16_t peek() const;
  uint16_t pop();

  Machine& machine_;
  std::function<void()> empty_wait_listener_;
};

}  // namespace pc
