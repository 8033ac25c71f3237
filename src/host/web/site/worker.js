// One run of the program: loads zolk.js with the module the page compiled, writes the files
// under /game, runs, and answers the run's calls (page_bridge.cpp) over the transport the page
// chose: shared memory (the page's arrays, Atomics.wait) or messages. The run's stack is
// unwound while it sleeps over messages, so that the page's messages get through, and after it
// drew a picture on the canvas the page handed over, which reaches the screen once the worker's
// task ends.
'use strict';
importScripts('shared.js', 'game-files.js', 'zolk.js');
const S = ZolkShared;

// The run's time: milliseconds since the run began, pauses left out.
function runClock() {
  const startedAt = performance.now();
  let pausedAt = null, pausedTotal = 0;
  return {
    get paused() { return pausedAt !== null; },
    setPaused(on) {
      if (on && pausedAt === null) pausedAt = performance.now();
      else if (!on && pausedAt !== null) { pausedTotal += performance.now() - pausedAt; pausedAt = null; }
    },
    now() { return (pausedAt === null ? performance.now() : pausedAt) - startedAt - pausedTotal; },
  };
}

// The retrace count for the page: stored at once over shared memory, sent at most four times a
// second over messages (and whenever the run sleeps paused or ends).
function sharedTransport(start) {
  const ctl = new Int32Array(start.control);
  const events = new Int32Array(start.input);
  const audioHead = new Int32Array(start.audio, 0, S.AUDIO_HEADER);
  const audioData = new Float32Array(start.audio, S.AUDIO_HEADER * 4);
  const clock = runClock();
  const inputWaiting = () => Atomics.load(ctl, S.CTL_IN_WRITE) !== Atomics.load(ctl, S.CTL_IN_READ);
  return {
    get paused() { return Atomics.load(ctl, S.CTL_PAUSED) === 1; },
    now() {
      clock.setPaused(this.paused);
      return clock.now();
    },
    // Sleeps in Atomics.wait, except after a picture was drawn on the canvas: that reaches the
    // screen only once the worker's task ends, so then the sleep unwinds (Atomics.waitAsync).
    sleep(until) {
      const gen = Atomics.load(ctl, S.CTL_GEN);
      if (inputWaiting()) return true;
      const ms = clock.paused ? 1000 : until - this.now();
      if (ms <= 0) return true;
      if (pictures.drawnInTask) return false;
      Atomics.wait(ctl, S.CTL_GEN, gen, ms);
      return true;
    },
    sleepAsync(until) {
      const wait = Atomics.waitAsync(ctl, S.CTL_GEN, Atomics.load(ctl, S.CTL_GEN),
                                     clock.paused ? 1000 : Math.max(0, until - this.now()));
      if (!wait.async) return undefined;
      pictures.drawnInTask = false;
      return wait.value;
    },
    wantsPicture() { return Atomics.load(ctl, S.CTL_DRAWN) === 1; },
    pictureSent() { Atomics.store(ctl, S.CTL_DRAWN, 0); },
    audio(samples) {
      const frames = samples.length / 2;
      const write = Atomics.load(audioHead, S.AUDIO_WRITE);
      const read = Atomics.load(audioHead, S.AUDIO_READ);
      if (write - read + frames > S.AUDIO_FRAMES) return;  // the output is not taking it
      for (let i = 0; i < frames; ++i) {
        const at = ((write + i) % S.AUDIO_FRAMES) * 2;
        audioData[at] = samples[i * 2] / 32768;
        audioData[at + 1] = samples[i * 2 + 1] / 32768;
      }
      Atomics.store(audioHead, S.AUDIO_WRITE, write + frames);
    },
    nextInput(out) {
      const read = Atomics.load(ctl, S.CTL_IN_READ);
      if (read === Atomics.load(ctl, S.CTL_IN_WRITE)) return 0;
      const at = (read % S.INPUT_EVENTS) * S.INPUT_WORDS;
      out.set(events.subarray(at, at + S.INPUT_WORDS));
      Atomics.store(ctl, S.CTL_IN_READ, read + 1);
      return 1;
    },
    retraces(n) { Atomics.store(ctl, S.CTL_RETRACES, n); },
    onMessage() {},
  };
}

function messageTransport(start) {
  const clock = runClock();
  const input = [];
  let drawn = true, wake = null, retraces = 0, retracesSentAt = 0;
  // Sound: gathered into chunks, sent to the page's port while the output keeps up.
  let audioPort = null, chunk = null, chunkFrames = 0, sentFrames = 0, playedFrames = 0;
  function attachAudio(port) {
    audioPort = port;
    sentFrames = playedFrames = 0;
    port.onmessage = ({ data }) => { playedFrames = data.read; };
  }
  if (start.audioPort) attachAudio(start.audioPort);
  function sendRetraces() {
    retracesSentAt = performance.now();
    postMessage({ type: 'retraces', retraces });
  }
  function wakeUp() {
    if (wake) { const w = wake; wake = null; w(); }
  }
  return {
    now() { return clock.now(); },
    get paused() { return clock.paused; },
    sleep() { return false; },
    sleepAsync(until) {
      if (clock.paused) sendRetraces();
      return new Promise((resolve) => {
        if (input.length) { resolve(); return; }
        const timer = clock.paused ? 0 : setTimeout(wakeUp, until - clock.now());
        wake = () => { clearTimeout(timer); resolve(); };
      });
    },
    wantsPicture() { return drawn; },
    pictureSent() { drawn = false; },
    audio(samples) {
      if (!audioPort) return;
      const frames = samples.length / 2;
      if (!chunk) { chunk = new Float32Array(Math.max(S.AUDIO_CHUNK, frames) * 2); chunkFrames = 0; }
      if ((chunkFrames + frames) * 2 > chunk.length) {
        const bigger = new Float32Array((chunkFrames + frames) * 2);
        bigger.set(chunk.subarray(0, chunkFrames * 2));
        chunk = bigger;
      }
      for (let i = 0; i < frames * 2; ++i) chunk[chunkFrames * 2 + i] = samples[i] / 32768;
      chunkFrames += frames;
      if (chunkFrames < S.AUDIO_CHUNK) return;
      if (sentFrames - playedFrames + chunkFrames <= S.AUDIO_FRAMES) {  // else the output is not taking it
        const out = chunk.buffer.byteLength === chunkFrames * 8 ? chunk : chunk.slice(0, chunkFrames * 2);
        audioPort.postMessage(out, [out.buffer]);
        sentFrames += chunkFrames;
      }
      chunk = null;
    },
    nextInput(out) {
      if (!input.length) return 0;
      out.set(input.shift());
      return 1;
    },
    retraces(n) {
      retraces = n;
      if (performance.now() - retracesSentAt >= 250) sendRetraces();
    },
    onMessage(data) {
      if (data.type === 'input') input.push(data.event);
      else if (data.type === 'pause') clock.setPaused(data.on);
      else if (data.type === 'drawn') { drawn = true; return; }
      else if (data.type === 'audio') { attachAudio(data.port); return; }
      wakeUp();
    },
  };
}

// The pictures: drawn here on the canvas the page handed over, so that the page's thread does
// nothing for them, or, where the page could not hand one over, sent to the page for it to draw
// one at a time. Only the rows that differ from the last picture go, so that the compositor
// redraws only that band.
function pictureOutput(canvas) {
  const context = canvas ? canvas.getContext('2d', { alpha: false }) : null;
  let shown = null, shownWidth = 0, shownHeight = 0, first = true;
  return {
    drawnInTask: false,  // a picture was drawn since the worker's task began
    get wanted() { return context !== null || transport.wantsPicture(); },
    show(rgba, width, height) {
      const words = new Uint32Array(rgba.buffer, rgba.byteOffset, width * height);
      let top = 0, bottom = height;
      if (shown && shown.length === words.length && shownWidth === width) {
        let i = 0, j = words.length - 1;
        while (i < words.length && words[i] === shown[i]) ++i;
        if (i === words.length) return;  // the same pixels as the last one
        while (words[j] === shown[j]) --j;
        top = Math.floor(i / width);
        bottom = Math.floor(j / width) + 1;
      } else {
        shown = new Uint32Array(words.length);
        shownWidth = width;
        shownHeight = height;
      }
      shown.set(words.subarray(top * width, bottom * width), top * width);
      const pixels = rgba.slice(top * width * 4, bottom * width * 4);
      if (!context) {
        transport.pictureSent();
        postMessage({ type: 'frame', width, height, top, data: pixels.buffer }, [pixels.buffer]);
        return;
      }
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer), width, bottom - top), 0, top);
      this.drawnInTask = true;
      if (first) postMessage({ type: 'first-picture' });
      first = false;
    },
    // The run's end: the page ends this worker, perhaps before the canvas's last picture reached
    // the screen, so that picture goes to the page whole, to stay on a canvas of the page's own.
    handBack() {
      if (!context || !shown) return;
      const pixels = new Uint8Array(shown.buffer.slice(0));
      postMessage({ type: 'frame', width: shownWidth, height: shownHeight, top: 0, data: pixels.buffer }, [pixels.buffer]);
    },
  };
}

let transport = null, pictures = null;
onmessage = ({ data }) => {
  if (data.type !== 'start') { if (transport) transport.onMessage(data); return; }
  if (transport) return;
  const { module, files, options } = data;
  transport = data.transport === 'shared memory' ? sharedTransport(data) : messageTransport(data);
  pictures = pictureOutput(data.canvas);
  // Paused before the run began (a link to a moment): the page's pause message came before this.
  if (options.paused) transport.onMessage({ type: 'pause', on: true });
  const page = {
    now: () => transport.now(),
    sleep: (until) => transport.sleep(until),
    sleepAsync: (until) => transport.sleepAsync(until),
    paused: () => transport.paused,
    wantsPicture: () => pictures.wanted,
    frame: (rgba, width, height) => pictures.show(rgba, width, height),
    audio: (samples) => transport.audio(samples),
    nextInput: (out) => transport.nextInput(out),
    retraces: (n) => transport.retraces(n),
    waiting(meaning) { postMessage({ type: 'waiting', meaning }); },
    result(exitCode, retraces, hashes, text, meaning) {
      const list = hashes.split('\n');
      list.pop();
      pictures.handBack();
      postMessage({ type: 'result', exit_code: exitCode, retraces, hashes: list, text, meaning });
    },
    error(text) { postMessage({ type: 'error', message: text }); },
    // The timeline's (timeline.js): the scenes, the overlay's figures, a seek's arrival.
    scenes(json, total) { postMessage({ type: 'scenes', scenes: JSON.parse(json), total }); },
    info(retrace, seconds, music, x, y, hot, dac, first, count) {
      const cycling = Array.from({ length: count }, (_, i) => first + i);
      postMessage({ type: 'info', retrace, seconds, music: music < 0 ? null : music === 1, x, y, hot, dac, cycling });
    },
    moment(retrace, seconds, hash) { postMessage({ type: 'moment', retrace, seconds, hash }); },
  };
  const failed = (e) => postMessage({ type: 'error', message: String(e && e.message || e) });
  createZolk({
    page,
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), failed);
      return {};
    },
    print: (text) => postMessage({ type: 'log', text }),
    printErr: (text) => postMessage({ type: 'log', text }),
  }).then(async (Module) => {
    try {
      writeGameFiles(Module.FS, files);
      await Module.ccall('zolk_web_run', 'number', ['number', 'number', 'string', 'string', 'number', 'string'],
                         [options.virtual ? 1 : 0, options.until || 0, options.keys || '', options.arg || '',
                          options.rate || 44100, options.start || ''], { async: true });
    } catch (e) {
      failed(e);
    }
  }, failed);
};
