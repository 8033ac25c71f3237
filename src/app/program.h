// The program: one object owning the state of every module, so that several runs can live
// in one process. Modules are free functions over Program, named as the program names them.
// Program sits above the modules: it includes only their state headers (<module>_state.h), so
// a change to a module's functions rebuilds just the files that include that module's header.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "anim/palette_fx_state.h"
#include "anim/skip_state.h"
#include "app/credits_state.h"
#include "app/title_state.h"
#include "data/ems_state.h"
#include "data/files_state.h"
#include "data/loader_state.h"
#include "data/pack_state.h"
#include "data/pstr_state.h"
#include "gfx/console_state.h"
#include "gfx/picture_state.h"
#include "gfx/screen_state.h"
#include "input/pointer_state.h"
#include "pc/bus.h"
#include "rt/runtime.h"
#include "sound/fx_state.h"
#include "sound/music_state.h"
#include "sound/voice_state.h"
#include "sys/config_state.h"
#include "sys/fatal_state.h"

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
