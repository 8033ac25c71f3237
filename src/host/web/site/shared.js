// Layouts shared by the page (main.js), the run's worker (worker.js) and the audio worklet.
'use strict';
var ZolkShared = {
  // The control array (Int32Array over a SharedArrayBuffer).
  CTL_GEN: 0,        // bumped by the page whenever the time limit or the input changed
  CTL_LIMIT_MS: 1,   // the run's time the page allows, ms since the run began, pauses left out
  CTL_RETRACES: 2,   // retraces so far, written by the run
  CTL_IN_WRITE: 3,   // input events written by the page
  CTL_IN_READ: 4,    // input events taken by the run
  CTL_DRAWN: 5,      // 1 once the page drew the last picture sent (a new one is welcome)
  CTL_SLOTS: 8,
  // The input ring: events of 8 int32 (kind, a, b, then a name of up to 19 ASCII bytes).
  INPUT_EVENTS: 256,
  INPUT_WORDS: 8,
  KEY: 1, MOUSE: 2, BUTTONS: 3,
  MOUSE_SCALE: 1 << 20,
  // The audio ring: a header of int32 and interleaved stereo float samples.
  AUDIO_WRITE: 0,     // frames written so far
  AUDIO_READ: 1,      // frames taken so far (played or dropped)
  AUDIO_PLAYED: 2,    // frames the output has played
  AUDIO_HEADER: 4,
  AUDIO_FRAMES: 32768,
};
if (typeof module !== 'undefined') module.exports = ZolkShared;
