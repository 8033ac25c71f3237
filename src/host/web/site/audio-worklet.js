// The machine's sound from the run's shared ring: playing starts once about 100 ms are in it,
// and starts over the same way when the ring runs dry. The ring's layout comes from shared.js
// through the node's options (a worklet cannot load classic scripts).
'use strict';

class ZolkOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { ring, layout } = options.processorOptions;
    this.S = layout;
    this.head = new Int32Array(ring, 0, layout.AUDIO_HEADER);
    this.data = new Float32Array(ring, layout.AUDIO_HEADER * 4);
    this.cushion = Math.round(sampleRate / 10);
    this.playing = false;
  }

  process(inputs, outputs) {
    const S = this.S;
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    const write = Atomics.load(this.head, S.AUDIO_WRITE);
    let read = Atomics.load(this.head, S.AUDIO_READ);
    const queued = write - read;
    if (!this.playing && queued >= this.cushion) this.playing = true;
    if (!this.playing || queued < left.length) {
      this.playing = false;
      left.fill(0);
      right.fill(0);
      return true;
    }
    for (let i = 0; i < left.length; ++i) {
      const at = ((read + i) % S.AUDIO_FRAMES) * 2;
      left[i] = this.data[at];
      right[i] = this.data[at + 1];
    }
    read += left.length;
    Atomics.store(this.head, S.AUDIO_READ, read);
    Atomics.add(this.head, S.AUDIO_PLAYED, left.length);
    return true;
  }
}

registerProcessor('zolk-output', ZolkOutput);
