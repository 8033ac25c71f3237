// The page: runs the program in a worker (worker.js) paced by the frame loop here, draws its
// pictures, plays its sound through an audio worklet, passes keys and mouse on, and reads the
// player's own files. window.zolk is the interface outside checks stand on.
'use strict';
(() => {
  const S = ZolkShared;
  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas'), screen = $('screen'), status = $('status');
  const context2d = canvas.getContext('2d');

  if (!self.crossOriginIsolated) {
    status.textContent = 'This page needs to be served with cross-origin isolation ' +
      '(Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy: require-corp); ' +
      'scripts/web.sh serves it so.';
  }

  const wasm = WebAssembly.compileStreaming(fetch('zolk.wasm'));
  const DEMO_FILES = ['ZOLKVAR.DAT', 'zolkdata.PC'];
  const demo = Promise.all(DEMO_FILES.map(async (name) => {
    const response = await fetch('demo/' + name);
    if (!response.ok) throw new Error('demo/' + name + ': ' + response.status);
    return [name, new Uint8Array(await response.arrayBuffer())];
  })).then(Object.fromEntries);
  Promise.all([wasm, demo]).then(() => { if (!run) status.textContent = 'Ready.'; },
                                 (e) => { status.textContent = 'Cannot load the page: ' + e; });

  // Sound: one ring for every run, played from the first start click on.
  const audioRing = new SharedArrayBuffer(S.AUDIO_HEADER * 4 + S.AUDIO_FRAMES * 8);
  const audioHead = new Int32Array(audioRing, 0, S.AUDIO_HEADER);
  let audio = null;
  function startAudio() {
    if (audio) return;
    const context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    audio = { context };
    context.audioWorklet.addModule('audio-worklet.js').then(() => {
      const node = new AudioWorkletNode(context, 'zolk-output', {
        numberOfInputs: 0, outputChannelCount: [2], processorOptions: { ring: audioRing, layout: S } });
      node.connect(context.destination);
      context.resume();
    }, (e) => console.warn('zolk: no sound:', e));
  }

  // The current run.
  let run = null;
  let paused = false, pausedAt = 0;
  let picture = null;  // the latest picture from the run, not yet drawn
  let lastFiles = null, ownFiles = false;

  function startRun(options) {
    stopRun('a new run started');
    const control = new SharedArrayBuffer(S.CTL_SLOTS * 4);
    const input = new SharedArrayBuffer(S.INPUT_EVENTS * S.INPUT_WORDS * 4);
    const worker = new Worker('worker.js');
    const r = { worker, virtual: !!options.virtual, ctl: new Int32Array(control),
                events: new Int32Array(input), eventBytes: new Uint8Array(input),
                startedAt: performance.now(), pausedTotal: 0, done: false };
    Atomics.store(r.ctl, S.CTL_DRAWN, 1);
    run = r;
    setPaused(false);
    const result = new Promise((resolve, reject) => { r.resolve = resolve; r.reject = reject; });
    worker.onmessage = ({ data }) => {
      if (run !== r) return;
      if (data.type === 'frame') picture = data;
      else if (data.type === 'log') console.log('zolk:', data.text);
      else if (data.type === 'result') finish(r, data);
      else if (data.type === 'error') fail(r, new Error(data.message));
    };
    worker.onerror = (e) => fail(r, new Error(e.message || 'the run failed'));
    wasm.then((module) => worker.postMessage({
      module, files: options.files, control, input, audio: audioRing,
      options: { virtual: r.virtual, until: options.until || 0, keys: options.keys || '',
                 arg: options.arg || '', rate: audio ? audio.context.sampleRate : 44100 } }),
      (e) => fail(r, e));
    status.textContent = r.virtual ? 'Running in virtual time…' : options.label || 'Playing.';
    $('pause').hidden = r.virtual;
    $('text-screen').textContent = '';
    $('again').hidden = true;
    return result;
  }

  function finish(r, data) {
    r.done = true;
    $('pause').hidden = true;
    r.worker.terminate();
    status.textContent = 'The program ended with exit code ' + data.exit_code + '.';
    $('text-screen').textContent = data.text.trimEnd();
    $('again').hidden = false;
    r.resolve({ exit_code: data.exit_code, retraces: data.retraces, hashes: data.hashes });
  }

  function fail(r, error) {
    if (r.done) return;
    r.done = true;
    $('pause').hidden = true;
    r.worker.terminate();
    status.textContent = 'The run failed: ' + error.message;
    $('again').hidden = false;
    r.reject(error);
  }

  function stopRun(why) {
    if (run && !run.done) fail(run, new Error(why));
  }

  // The frame loop: lets the run's time reach the present and draws the latest picture.
  function frame(now) {
    if (run && !run.done && !run.virtual && !paused) {
      Atomics.store(run.ctl, S.CTL_LIMIT_MS, Math.floor(now - run.startedAt - run.pausedTotal));
      wake(run);
    }
    if (picture) {
      if (canvas.width !== picture.width || canvas.height !== picture.height) {
        canvas.width = picture.width;
        canvas.height = picture.height;
      }
      context2d.putImageData(new ImageData(new Uint8ClampedArray(picture.data), picture.width, picture.height), 0, 0);
      picture = null;
      if (run) Atomics.store(run.ctl, S.CTL_DRAWN, 1);
      if (run && !run.drawn) {
        run.drawn = true;
        performance.mark('zolk-first-picture');  // for measuring: the run's first picture is up
      }
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);

  function wake(r) {
    Atomics.add(r.ctl, S.CTL_GEN, 1);
    Atomics.notify(r.ctl, S.CTL_GEN);
  }

  function setPaused(on) {
    if (on === paused) return;
    paused = on;
    if (on) pausedAt = performance.now();
    else if (run) run.pausedTotal += performance.now() - pausedAt;
    $('pause').textContent = on ? 'Resume' : 'Pause';
    if (run && !run.done) status.textContent = on ? 'Paused: press a key to go on.' : 'Playing.';
  }

  // Input into the run's ring: keys by their key-script names or as the character typed, the
  // mouse as a fraction of the picture, the buttons as the mouse driver's mask.
  function send(kind, a, b, name) {
    const r = run;
    if (!r || r.done || r.virtual || paused) return;
    const write = Atomics.load(r.ctl, S.CTL_IN_WRITE);
    if (write - Atomics.load(r.ctl, S.CTL_IN_READ) >= S.INPUT_EVENTS) return;  // a full ring drops it
    const at = (write % S.INPUT_EVENTS) * S.INPUT_WORDS;
    r.events.fill(0, at, at + S.INPUT_WORDS);
    r.events[at] = kind;
    r.events[at + 1] = a;
    r.events[at + 2] = b;
    for (let i = 0; i < name.length && i < 19; ++i) r.eventBytes[at * 4 + 12 + i] = name.charCodeAt(i);
    Atomics.store(r.ctl, S.CTL_IN_WRITE, write + 1);
    wake(r);
  }

  const NAMED_KEYS = { Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Esc', ArrowUp: 'Up',
    ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Backspace: 'Backspace', Tab: 'Tab' };
  for (let n = 1; n <= 10; ++n) NAMED_KEYS['F' + n] = 'F' + n;
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock']);

  let started = false;
  function start() {
    if (started) return;
    started = true;
    $('start').hidden = true;
    startAudio();
    screen.focus();
    demo.then((files) => playFiles(files, false));
  }
  $('start').addEventListener('click', start);

  function playFiles(files, own) {
    lastFiles = files;
    ownFiles = own;
    $('demo').hidden = !own;
    const count = Object.keys(files).length;
    startRun({ files, label: own ? 'Playing your files (' + count + ').' : 'Playing the demo.' })
      .catch((e) => console.log('zolk:', e.message));
  }

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    if (!started) {
      if (!MODIFIERS.has(e.key)) { e.preventDefault(); start(); }
      return;
    }
    if (paused) {
      if (!MODIFIERS.has(e.key)) { e.preventDefault(); setPaused(false); }
      return;
    }
    if (e.code === 'Pause') { e.preventDefault(); if (run && !run.done) setPaused(true); return; }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) { e.preventDefault(); toggleFullscreen(); return; }
    if ((e.code === 'F12' && !e.ctrlKey && !e.shiftKey && !e.altKey) || (e.code === 'F5' && e.ctrlKey)) {
      e.preventDefault();
      screenshot();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;  // the browser's own
    const name = NAMED_KEYS[e.code];
    if (name) send(S.KEY, 0, 0, name);
    else if ([...e.key].length === 1) send(S.KEY, e.key.codePointAt(0), 0, '');
    else return;
    e.preventDefault();
  });

  function mouseAt(e) {
    const rect = canvas.getBoundingClientRect();
    const fx = (e.clientX - rect.left) / rect.width, fy = (e.clientY - rect.top) / rect.height;
    if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1) return;
    send(S.MOUSE, Math.floor(fx * S.MOUSE_SCALE), Math.floor(fy * S.MOUSE_SCALE), '');
  }
  canvas.addEventListener('mousemove', mouseAt);
  canvas.addEventListener('mousedown', (e) => { mouseAt(e); send(S.BUTTONS, e.buttons & 7, 0, ''); });
  canvas.addEventListener('mouseup', (e) => send(S.BUTTONS, e.buttons & 7, 0, ''));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else screen.requestFullscreen().catch(() => {});
  }

  let shots = 0;
  function screenshot() {
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'zolk' + String(++shots).padStart(4, '0') + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  $('again').addEventListener('click', () => { if (lastFiles) playFiles(lastFiles, ownFiles); screen.focus(); });
  $('pause').addEventListener('click', () => { if (run && !run.done) setPaused(!paused); screen.focus(); });
  $('shot').addEventListener('click', screenshot);
  $('full').addEventListener('click', toggleFullscreen);
  $('demo').addEventListener('click', () => { demo.then((files) => playFiles(files, false)); screen.focus(); });

  // The player's own files: read here, handed to the run as its C:\, never sent anywhere.
  // Paths are kept relative to the chosen or dropped game folder; the folders introgra,
  // samples and songs dropped on their own keep their name.
  function cleanPath(path) {
    return path.split(/[\\/]+/).filter((p) => p && p !== '.' && p !== '..').join('/');
  }
  async function readAll(pairs) {
    const files = {};
    for (const [path, file] of pairs) files[cleanPath(path)] = new Uint8Array(await file.arrayBuffer());
    return files;
  }
  function playOwn(pairs) {
    if (!pairs.length) { status.textContent = 'No files there.'; return; }
    started = true;
    $('start').hidden = true;
    startAudio();
    readAll(pairs).then((files) => playFiles(files, true),
                        (e) => { status.textContent = 'Cannot read the files: ' + e.message; });
  }
  $('folder').addEventListener('change', (e) => {
    const pairs = [...e.target.files].map((f) => [f.webkitRelativePath.split('/').slice(1).join('/') || f.name, f]);
    e.target.value = '';
    playOwn(pairs);
    screen.focus();
  });

  const KEEP_NAME = /^(introgra|samples|songs)$/i;
  function entryFiles(entry, prefix) {
    if (entry.isFile) return new Promise((resolve, reject) => entry.file((f) => resolve([[prefix + entry.name, f]]), reject));
    const reader = entry.createReader();
    return new Promise((resolve, reject) => {
      const all = [];
      const more = () => reader.readEntries((batch) => {
        if (!batch.length) {
          Promise.all(all.map((child) => entryFiles(child, prefix + entry.name + '/'))).then((lists) => resolve(lists.flat()), reject);
          return;
        }
        all.push(...batch);
        more();
      }, reject);
      more();
    });
  }
  async function droppedFiles(items) {
    const lists = await Promise.all(items.map((entry) => {
      if (entry.isDirectory && !KEEP_NAME.test(entry.name)) {
        // The game folder itself: its contents become C:\.
        return entryFiles(entry, '').then((pairs) => pairs.map(([p, f]) => [p.slice(entry.name.length + 1), f]));
      }
      return entryFiles(entry, '');
    }));
    return lists.flat();
  }
  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => { e.preventDefault(); if (++dragDepth === 1) $('drop').hidden = false; });
  document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('drop').hidden = true; } });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    $('drop').hidden = true;
    const entries = [...e.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    if (entries.length) droppedFiles(entries).then(playOwn, (err) => { status.textContent = 'Cannot read the files: ' + err; });
    else playOwn([...e.dataTransfer.files].map((f) => [f.name, f]));
  });

  // The interface outside checks stand on.
  window.zolk = {
    // options: files (relative path -> Uint8Array; the demo when absent), virtual, until,
    // keys (a key script), arg. Resolves to {exit_code, retraces, hashes}.
    run(options = {}) {
      $('start').hidden = true;
      started = true;
      return demo.then((files) => startRun({ ...options, files: options.files || files,
                                             label: options.files ? 'Playing the given files.' : 'Playing the demo.' }));
    },
    get retraces() { return run ? Atomics.load(run.ctl, S.CTL_RETRACES) : 0; },
    get audioFrames() { return Atomics.load(audioHead, S.AUDIO_PLAYED); },
  };
})();
