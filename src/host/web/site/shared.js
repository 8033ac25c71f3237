// Layouts shared by the page and the run's worker (worker.js): the arrays of the shared-memory
// transport, the input events and the sound's chunks of both.
'use strict';
var ZolkShared = {
  // The control array (Int32Array over a SharedArrayBuffer).
  CTL_GEN: 0,        // bumped by the page whenever the input or the pause changed
  CTL_PAUSED: 1,     // 1 while the page holds the run
  CTL_RETRACES: 2,   // retraces so far, written by the run
  CTL_IN_WRITE: 3,   // input events written by the page
  CTL_IN_READ: 4,    // input events taken by the run
  CTL_DRAWN: 5,      // 1 once the page drew the last picture sent (a new one is welcome)
  CTL_SLOTS: 8,
  // The input ring: events of 8 int32 (kind, a, b, then a name of up to 19 ASCII bytes).
  INPUT_EVENTS: 256,
  INPUT_WORDS: 8,
  KEY: 1, MOUSE: 2, BUTTONS: 3, SEEK: 4, PLAY: 5,  // SEEK: a = the retrace, b = 1 while paused
  MOUSE_SCALE: 1 << 20,
  // The audio ring: a header of int32 and interleaved stereo float samples.
  AUDIO_WRITE: 0,     // frames written so far
  AUDIO_READ: 1,      // frames taken so far by the page
  AUDIO_HEADER: 2,
  AUDIO_FRAMES: 32768,
  // Over messages the worker sends the sound in chunks of at least this many frames (93 ms), and
  // the page says how far it took every AUDIO_REPORT frames.
  AUDIO_CHUNK: 4096,
  AUDIO_REPORT: 8192,
};
// One input event as the run reads it: kind, a, b and a name of up to 19 ASCII bytes.
ZolkShared.inputEvent = function (kind, a, b, name) {
  const event = new Int32Array(ZolkShared.INPUT_WORDS);
  event[0] = kind;
  event[1] = a;
  event[2] = b;
  const bytes = new Uint8Array(event.buffer);
  for (let i = 0; i < name.length && i < 19; ++i) bytes[12 + i] = name.charCodeAt(i);
  return event;
};
if (typeof module !== 'undefined') module.exports = ZolkShared;
