// The program: one object owning the state of every module, so that several runs can live
// in one process. Modules are free functions over Program, named as the program names them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "anim/palette_fx.h"
#include "anim/skip.h"
#include "app/credits.h"
#include "app/title.h"
#include "data/ems.h"
#include "data/files.h"
#include "data/loader.h"
#include "data/pack.h"
#include "data/pstr.h"
#include "gfx/console.h"
#include "gfx/picture.h"
#include "gfx/screen.h"
#include "input/pointer.h"
#include "pc/bus.h"
#include "rt/runtime.h"
#include "sound/fx.h"
#include "sound/music.h"
#include "sound/voice.h"
#include "sys/config.h"
#include "sys/fatal.h"

namespace zolk {

struct Program {
  Program(pc::Bus& bus, const pc::ProgramImage& image);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Start-up hooks, the main routine, then atexit routines and exit hooks. Returns the exit code.
  int run();

  pc::Memory& mem() { return bus.memory(); }
  uint8_t in8(uint16_t port) { return bus.in8(port); }
  void out8(uint16_t port, uint8_t v) { bus.out8(port, v); }
  pc::Regs int86(uint8_t n, pc::Regs r = {}) { return bus.int86(n, r); }
  // A NUL-terminated copy of s in the program's data segment, made once per distinct text
  // (the program's string constants).
  pc::FarPtr far_string(std::string_view s);

  pc::Bus& bus;
  rt::Runtime rt;

  // Module state.
  ConfigVars config;
  FatalState fatal;
  ConsoleState console;
  FileLayer files;
  ServedFile served;
  PackState pack;
  EmsState ems;
  PstrState pstr;
  FxState fx;
  MusicState music;
  VoiceState voice;
  MouseState mouse;
  PointerState pointer;
  SkipState skip;
  TitleState title;
  CreditsState credits;
  ScreenState screen;
  PictureState picture;
  PaletteFxState palette_fx;

 private:
  void register_hooks();
  std::map<std::string, pc::FarPtr, std::less<>> strings_;
};

// The program's main routine; its result becomes the exit code.
int main_routine(Program& p);

}  // namespace zolk
