// The page's side of a run's transport, chosen at start: with cross-origin isolation shared
// memory (a control array and an input ring the worker reads, Atomics to wake it), without it
// messages (input, pause and "drawn" posted to the worker, which sends back its retraces).
// The worker draws the pictures on the canvas the page hands it, or, where the page cannot, sends
// them as transferable buffers ("drawn" then says the page drew the last one).
'use strict';
var ZolkTransport = (() => {
  const S = ZolkShared;
  const name = self.crossOriginIsolated ? 'shared memory' : 'messages';

  function shared(worker, audio) {
    const control = new SharedArrayBuffer(S.CTL_SLOTS * 4);
    const input = new SharedArrayBuffer(S.INPUT_EVENTS * S.INPUT_WORDS * 4);
    const ctl = new Int32Array(control), events = new Int32Array(input);
    Atomics.store(ctl, S.CTL_DRAWN, 1);
    const wake = () => { Atomics.add(ctl, S.CTL_GEN, 1); Atomics.notify(ctl, S.CTL_GEN); };
    return {
      start: { transport: name, control, input, audio: audio.ring },
      transfer: [],
      input(event) {
        const write = Atomics.load(ctl, S.CTL_IN_WRITE);
        if (write - Atomics.load(ctl, S.CTL_IN_READ) >= S.INPUT_EVENTS) return;  // a full ring drops it
        events.set(event, (write % S.INPUT_EVENTS) * S.INPUT_WORDS);
        Atomics.store(ctl, S.CTL_IN_WRITE, write + 1);
        wake();
      },
      pause(on) { Atomics.store(ctl, S.CTL_PAUSED, on ? 1 : 0); wake(); },
      drawn() { Atomics.store(ctl, S.CTL_DRAWN, 1); },
      get retraces() { return Atomics.load(ctl, S.CTL_RETRACES); },
      set retraces(n) {},
      onMessage() { return false; },
      audioStarted() {},
    };
  }

  function messages(worker, audio) {
    let retraces = 0, port = audio.port();
    return {
      start: { transport: name, audioPort: port },
      transfer: port ? [port] : [],
      input(event) { worker.postMessage({ type: 'input', event }); },
      pause(on) { worker.postMessage({ type: 'pause', on }); },
      drawn() { worker.postMessage({ type: 'drawn' }); },
      get retraces() { return retraces; },
      set retraces(n) { retraces = n; },
      onMessage(data) {
        if (data.type !== 'retraces') return false;
        retraces = data.retraces;
        return true;
      },
      audioStarted() {
        if (port) return;
        port = audio.port();
        worker.postMessage({ type: 'audio', port }, [port]);
      },
    };
  }

  return { name, open: (worker, audio) => (name === 'shared memory' ? shared : messages)(worker, audio) };
})();
