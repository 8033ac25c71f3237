// The page's sound: one audio context, made and resumed inside the first click, tap or key
// handler (browsers let a page sound only from a person's gesture), and one worklet that plays
// every run, from the shared ring or from the ports the runs' workers send their sound to.
'use strict';
var ZolkAudio = (() => {
  const S = ZolkShared;
  const OUTPUT_BLOCK_SECONDS = 0.05;
  const ring = self.crossOriginIsolated ? new SharedArrayBuffer(S.AUDIO_HEADER * 4 + S.AUDIO_FRAMES * 8) : null;
  const head = ring && new Int32Array(ring, 0, S.AUDIO_HEADER);
  let context = null, node = null, played = 0, underruns = 0;
  const waiting = [];  // ports made before the worklet was up
  const listeners = [];

  function givePort(port) {
    if (node) node.port.postMessage({ port }, [port]);
    else waiting.push(port);
  }

  return {
    ring,
    get rate() { return context ? context.sampleRate : 44100; },
    // Frames the output has played, over every run.
    get playedFrames() { return ring ? Atomics.load(head, S.AUDIO_PLAYED) : played; },
    // Times the output ran dry while playing, over every run.
    get underruns() { return ring ? Atomics.load(head, S.AUDIO_UNDERRUNS) : underruns; },
    // Call inside a gesture's handler; once.
    start() {
      if (context) return;
      // The output takes blocks of about 50 ms (chromium's 'playback' takes 23 ms, the default
      // 10 ms): each block wakes three threads of chromium's sound path, whose cost is by the
      // wake-up more than by the frame. The worklet's cushion (100 ms) stays above one block.
      context = new AudioContext({ sampleRate: 44100, latencyHint: OUTPUT_BLOCK_SECONDS });
      context.resume();
      context.audioWorklet.addModule(self.zolkWorkletUrl || 'audio-worklet.js').then(() => {
        node = new AudioWorkletNode(context, 'zolk-output', {
          numberOfInputs: 0, outputChannelCount: [2], processorOptions: { ring, layout: JSON.parse(JSON.stringify(S)) } });
        node.port.onmessage = ({ data }) => { played = data.played; underruns = data.underruns; };
        node.connect(context.destination);
        for (const port of waiting.splice(0)) givePort(port);
      }, (e) => console.warn('zolk: no sound:', e));
      for (const listener of listeners) listener();
    },
    get started() { return context !== null; },
    // While the run is held the output stops, so that nothing runs for it.
    hold(on) {
      if (!context) return;
      if (on) context.suspend();
      else context.resume();
    },
    // Over messages: a port a run's worker sends its sound to, or null before start().
    port() {
      if (!context) return null;
      const channel = new MessageChannel();
      givePort(channel.port1);
      return channel.port2;
    },
    onStart(listener) { listeners.push(listener); },
  };
})();
