// One run of the program: loads zolk.js with the module the page compiled, writes the files
// under /game, runs, and answers the run's calls (page_bridge.cpp) through the shared arrays.
'use strict';
importScripts('shared.js', 'zolk.js');
const S = ZolkShared;

onmessage = (message) => {
  const { module, files, options, control, input, audio } = message.data;
  const ctl = new Int32Array(control);
  const events = new Int32Array(input);
  const audioHead = new Int32Array(audio, 0, S.AUDIO_HEADER);
  const audioData = new Float32Array(audio, S.AUDIO_HEADER * 4);

  const page = {
    wantsPicture() { return Atomics.load(ctl, S.CTL_DRAWN) === 1; },
    frame(rgba, width, height) {
      Atomics.store(ctl, S.CTL_DRAWN, 0);
      const data = rgba.slice();
      postMessage({ type: 'frame', width, height, data: data.buffer }, [data.buffer]);
    },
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
    wait(due) {
      const gen = Atomics.load(ctl, S.CTL_GEN);
      const limit = Atomics.load(ctl, S.CTL_LIMIT_MS);
      if (limit >= due || Atomics.load(ctl, S.CTL_IN_WRITE) !== Atomics.load(ctl, S.CTL_IN_READ)) return limit;
      Atomics.wait(ctl, S.CTL_GEN, gen, 50);
      return Atomics.load(ctl, S.CTL_LIMIT_MS);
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
    result(exitCode, retraces, hashes, text) {
      const list = hashes.split('\n');
      list.pop();
      postMessage({ type: 'result', exit_code: exitCode, retraces, hashes: list, text });
    },
    error(text) { postMessage({ type: 'error', message: text }); },
  };

  createZolk({
    page,
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    print: (text) => postMessage({ type: 'log', text }),
    printErr: (text) => postMessage({ type: 'log', text }),
  }).then((Module) => {
    try {
      Module.FS.mkdir('/game');
      for (const [path, bytes] of Object.entries(files)) {
        const at = '/game/' + path;
        Module.FS.mkdirTree(at.slice(0, at.lastIndexOf('/')));
        Module.FS.writeFile(at, bytes);
      }
      Module.ccall('zolk_web_run', 'number', ['number', 'number', 'string', 'string', 'number'],
                   [options.virtual ? 1 : 0, options.until || 0, options.keys || '', options.arg || '',
                    options.rate || 44100]);
    } catch (e) {
      postMessage({ type: 'error', message: String(e && e.message || e) });
    }
  });
};
