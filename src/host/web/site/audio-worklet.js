// The machine's sound, from the run's shared ring or from chunks sent to the worklet's port by
// the run's worker: playing starts once about 100 ms are queued, and starts over the same way
// when the queue runs dry. The layout comes from shared.js through the node's options (a
// worklet cannot load classic scripts).
'use strict';

// The shared ring of the shared-memory transport.
class RingQueue {
  constructor(ring, S) {
    this.S = S;
    this.head = new Int32Array(ring, 0, S.AUDIO_HEADER);
    this.data = new Float32Array(ring, S.AUDIO_HEADER * 4);
  }
  get queued() { return Atomics.load(this.head, this.S.AUDIO_WRITE) - Atomics.load(this.head, this.S.AUDIO_READ); }
  take(left, right) {
    const S = this.S;
    const read = Atomics.load(this.head, S.AUDIO_READ);
    for (let i = 0; i < left.length; ++i) {
      const at = ((read + i) % S.AUDIO_FRAMES) * 2;
      left[i] = this.data[at];
      right[i] = this.data[at + 1];
    }
    Atomics.store(this.head, S.AUDIO_READ, read + left.length);
    Atomics.add(this.head, S.AUDIO_PLAYED, left.length);
  }
  underrun() { Atomics.add(this.head, this.S.AUDIO_UNDERRUNS, 1); }
}

// Chunks from a run's worker over a MessagePort; says how far it read every AUDIO_REPORT
// frames, to the worker (so it sends no more than the queue holds) and to the page.
class PortQueue {
  constructor(port, S, report) {
    this.S = S;
    this.port = port;
    this.report = report;
    this.chunks = [];
    this.offset = 0;  // frames of chunks[0] already taken
    this.queued = 0;
    this.read = 0;
    this.reported = 0;
    port.onmessage = ({ data }) => {
      this.chunks.push(data);
      this.queued += data.length / 2;
    };
  }
  underrun() { this.report(0, 1); }
  take(left, right) {
    for (let i = 0; i < left.length; ++i) {
      const chunk = this.chunks[0];
      left[i] = chunk[this.offset * 2];
      right[i] = chunk[this.offset * 2 + 1];
      if (++this.offset * 2 === chunk.length) { this.chunks.shift(); this.offset = 0; }
    }
    this.queued -= left.length;
    this.read += left.length;
    this.report(left.length, 0);
    if (this.read - this.reported >= this.S.AUDIO_REPORT) {
      this.reported = this.read;
      this.port.postMessage({ read: this.read });
    }
  }
}

class ZolkOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { ring, layout } = options.processorOptions;
    this.S = layout;
    this.queue = ring ? new RingQueue(ring, layout) : null;
    this.cushion = Math.round(sampleRate / 10);
    this.playing = false;
    this.played = 0;
    this.underruns = 0;
    this.reportedPlayed = 0;
    // Over messages: each run's worker sends its own port.
    this.port.onmessage = ({ data }) => {
      this.queue = new PortQueue(data.port, layout, (frames, underruns) => this.countPlayed(frames, underruns));
      this.playing = false;
    };
  }

  countPlayed(frames, underruns) {
    this.played += frames;
    this.underruns += underruns;
    if (underruns || this.played - this.reportedPlayed >= this.S.AUDIO_REPORT) {
      this.reportedPlayed = this.played;
      this.port.postMessage({ played: this.played, underruns: this.underruns });
    }
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    const queued = this.queue ? this.queue.queued : 0;
    if (!this.playing && queued >= this.cushion) this.playing = true;
    if (!this.playing || queued < left.length) {
      if (this.playing) this.queue.underrun();
      this.playing = false;
      left.fill(0);
      right.fill(0);
      return true;
    }
    this.queue.take(left, right);
    return true;
  }
}

registerProcessor('zolk-output', ZolkOutput);
