// The program's only way into the virtual PC: memory, ports, interrupts and far calls,
// the way a DOS program reaches a real machine. The program library links against this
// interface alone; the devices behind it live in the machine library.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

using Routine = std::function<void(Regs&)>;

// What DOS's loader hands a program: where its PSP and load image are.
struct ProgramImage {
  uint16_t psp_seg = 0;   // program segment prefix; the load image starts 10h paragraphs later
  uint16_t load_seg = 0;  // first segment of the load image (the program's first code segment)
  uint16_t end_seg = 0;   // first segment past the program's memory block (PSP:0002)
};

class Bus {
 public:
  virtual ~Bus() = default;

  virtual Memory& memory() = 0;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;

  // INT n: dispatches through the vector stored at 0000:(4 n).
  virtual void intr(uint8_t n, Regs& regs) = 0;
  // Far call (or a chained interrupt handler reached through a saved vector).
  virtual void call_far(FarPtr addr, Regs& regs) = 0;
  // Places a routine of the program's own code at a far address, so that it can be put
  // into a vector or handed to a driver.
  virtual void define_routine(FarPtr addr, Routine routine, std::string_view name) = 0;

  // The processor's interrupt flag. Hardware events are held back while it is clear.
  virtual void cli() = 0;
  virtual void sti() = 0;

  // Runs body with host divide errors turned into processor exception 0: a SIGFPE inside
  // body abandons it and INT 0 is dispatched through vector 0 (with CS:IP = the faulting
  // address in the program's first code segment). Returns body's result, or whatever the
  // vector-0 handler leads to if it returns (-1).
  virtual int run_with_divide_trap(const std::function<int()>& body) = 0;

  // The program names the scene it begins ("speech", "title" ...), for a front-end's timeline.
  // Nothing happens unless the machine has a listener for it.
  virtual void mark_scene(std::string_view /*name*/) {}

  // INT n on a copy of regs; returns the registers as the handler left them.
  Regs int86(uint8_t n, Regs regs = {}) {
    intr(n, regs);
    return regs;
  }
};

// Thrown when the process ends through DOS (function 4Ch, or DOS's own abort paths).
struct DosExit {
  int code;
};

// Thrown by the machine when its front-end stops the run (a retrace limit, a closed window).
struct MachineStop {
  const char* reason;
};

}  // namespace pc
