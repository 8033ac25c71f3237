// The page's sound: one audio context, made and resumed inside the first click, tap or key
// handler (browsers let a page sound only from a person's gesture). The run's sound is played as
// buffers scheduled one after the other, each some tens of milliseconds long: from the shared
// ring, drained every POLL_MS, or as the chunks come from the run's worker over a port. A
// worklet would wake a thread more at every block of the output; these play inside the
// output's own rendering.
'use strict';
var ZolkAudio = (() => {
  const S = ZolkShared;
  // The output takes blocks of about 50 ms (chromium's 'playback' takes 23 ms, the default
  // 10 ms): each block wakes threads of chromium's sound path, whose cost is by the wake-up
  // more than by the frame.
  const OUTPUT_BLOCK_SECONDS = 0.05;
  // Sound that starts (at the start, or after it ran dry) waits this long, for what follows to
  // come in time: what is scheduled ahead stays between this and this plus one poll or chunk.
  // Each buffer costs the page's thread about 0.2 ms, so they are long.
  const CUSHION_SECONDS = 0.1;
  const POLL_MS = 80;
  const MIN_BUFFER_FRAMES = 1024;  // less waits for the next poll
  const ring = self.crossOriginIsolated ? new SharedArrayBuffer(S.AUDIO_HEADER * 4 + S.AUDIO_FRAMES * 8) : null;
  const head = ring && new Int32Array(ring, 0, S.AUDIO_HEADER);
  const ringData = ring && new Float32Array(ring, S.AUDIO_HEADER * 4);
  let context = null, poll = null;
  let next = 0;              // the context's time the next buffer starts at
  let scheduled = 0;         // frames scheduled, over every run
  let underruns = 0;
  let fresh = true;          // the next buffer starts the sound (no underrun if it is late)
  let live = [];             // buffers scheduled and not over: {source, end}
  let port = null;           // over messages: the current run's
  const listeners = [];

  // Schedules `frames` frames after those before; fill(left, right) writes them.
  function play(frames, fill) {
    const now = context.currentTime, rate = context.sampleRate;
    live = live.filter((b) => b.end > now);
    if (next - now > S.AUDIO_FRAMES / rate) return;  // the output is not taking it: dropped
    if (next < now) {
      if (!fresh) ++underruns;
      next = now + CUSHION_SECONDS;
    }
    fresh = false;
    const buffer = context.createBuffer(2, frames, rate);
    fill(buffer.getChannelData(0), buffer.getChannelData(1));
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.start(next);
    next += frames / rate;
    scheduled += frames;
    live.push({ source, end: next });
  }

  // Shared memory: what the run wrote to the ring since the last poll.
  function drain() {
    const read = Atomics.load(head, S.AUDIO_READ);
    const frames = Atomics.load(head, S.AUDIO_WRITE) - read;
    if (frames < MIN_BUFFER_FRAMES) return;
    play(frames, (left, right) => {
      for (let i = 0; i < frames; ++i) {
        const at = ((read + i) % S.AUDIO_FRAMES) * 2;
        left[i] = ringData[at];
        right[i] = ringData[at + 1];
      }
    });
    Atomics.store(head, S.AUDIO_READ, read + frames);
  }
  function polling(on) {
    if (!ring || on === (poll !== null)) return;
    if (on) poll = setInterval(drain, POLL_MS);
    else { clearInterval(poll); poll = null; }
  }

  return {
    ring,
    get rate() { return context ? context.sampleRate : 44100; },
    // Frames the output has played, over every run.
    get playedFrames() {
      if (!context) return 0;
      return scheduled - Math.max(0, Math.round((next - context.currentTime) * context.sampleRate));
    },
    // Times the output ran dry while playing, over every run.
    get underruns() { return underruns; },
    // Call inside a gesture's handler; once.
    start() {
      if (context) return;
      context = new AudioContext({ sampleRate: 44100, latencyHint: OUTPUT_BLOCK_SECONDS });
      context.resume();
      polling(true);
      for (const listener of listeners) listener();
    },
    get started() { return context !== null; },
    // While the run is held the output stops, so that nothing runs for it.
    hold(on) {
      if (!context) return;
      polling(!on);
      if (on) context.suspend();
      else { context.resume(); fresh = true; }
    },
    // Over messages: a port a run's worker sends its sound to, or null before start(). The
    // sound of the run before stops. Says how far it took every AUDIO_REPORT frames, so that the
    // worker sends no more than the output holds.
    port() {
      if (!context) return null;
      if (port) port.close();
      for (const b of live) b.source.stop();
      live = [];
      next = 0;
      fresh = true;
      const channel = new MessageChannel(), own = channel.port1;
      port = own;
      let taken = 0, reported = 0;
      own.onmessage = ({ data }) => {
        const frames = data.length / 2;
        play(frames, (left, right) => {
          for (let i = 0; i < frames; ++i) {
            left[i] = data[i * 2];
            right[i] = data[i * 2 + 1];
          }
        });
        taken += frames;
        if (taken - reported >= S.AUDIO_REPORT) {
          reported = taken;
          own.postMessage({ read: taken });
        }
      };
      return channel.port2;
    },
    onStart(listener) { listeners.push(listener); },
  };
})();
