/*
 * Reads the configuration first, since the voice settings and the music switch come from it, then
 * opens the pack, prepares the sound, runs the intro and shuts music and effects down.
 */
#include "app/intro.h"
#include "app/program.h"
#include "data/pack.h"
#include "gfx/console.h"
#include "sound/music.h"
#include "sound/voice.h"
#include "sys/config.h"
#include "sys/fatal.h"

namespace zolk {

int main_routine(Program& p) {
  config_load(p);
  pack_open(p, "zolkdata");
  voice_driver(p, 1, config_get(p, "SB_IO"));
  voice_driver(p, 2, config_get(p, "SB_INT"));
  voice_init(p);
  p.music.music_on = config_get(p, "MUSIK");
  palette_loading_on(p);
  critical_error_install(p);
  p.mouse.pixel_units = 1;

  intro_script(p);

  music_stop(p);
  if (p.fx.fx_present) fx_unload(p);
  return 0;
}

}  // namespace zolk
