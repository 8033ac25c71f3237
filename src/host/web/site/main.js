// The page: runs the program in a worker (worker.js, over transport.js), draws its pictures,
// plays its sound (audio.js), passes keys and mouse on, and reads the player's own files.
// window.zolk is the interface outside checks stand on.
'use strict';
(() => {
  const S = ZolkShared;
  const $ = (id) => document.getElementById(id);
  const screen = $('screen'), status = $('status');
  // The picture. Each run gets a fresh canvas and, where it can, draws on it itself (a canvas
  // is handed over once): the page's thread then does nothing for its pictures. At the run's end
  // the page takes its last picture on a canvas of its own again.
  let canvas = $('canvas'), context2d = null, handedOver = false;
  const canHandOver = 'transferControlToOffscreen' in HTMLCanvasElement.prototype;
  function freshCanvas() {
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    context2d = null;
    handedOver = false;
  }

  const transportLabel = $('transport');
  transportLabel.textContent = ZolkTransport.name;
  transportLabel.title = ZolkTransport.name === 'shared memory'
    ? 'The page is cross-origin isolated: the run shares memory with it.'
    : 'The page is not cross-origin isolated: the run and the page talk by messages.';

  const fromDisk = location.protocol === 'file:';
  // The module and the demo: unpacked already in the one-file page (zolk.html), fetched
  // otherwise. Some hosts send the module with another type than application/wasm, which
  // streaming compilation refuses: then it is compiled from its bytes.
  const wasm = self.zolkWasmBytes ? WebAssembly.compile(self.zolkWasmBytes)
    : WebAssembly.compileStreaming(fetch('zolk.wasm')).catch(
      () => fetch('zolk.wasm').then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
  const DEMO_FILES = ['ZOLKVAR.DAT', 'zolkdata.PC'];
  const demo = self.zolkDemoFiles ? Promise.resolve(self.zolkDemoFiles) : Promise.all(DEMO_FILES.map(async (name) => {
    const response = await fetch('demo/' + name);
    if (!response.ok) throw new Error('demo/' + name + ': ' + response.status);
    return [name, new Uint8Array(await response.arrayBuffer())];
  })).then(Object.fromEntries);
  // Offline: the service worker keeps the site's files for later visits (not the one file,
  // which holds them all, nor from disk, where there are no service workers).
  if ('serviceWorker' in navigator && !fromDisk && !self.zolkWasmBytes) {
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('zolk: no offline copy:', e.message));
  }

  // For the page's other parts (inspect.js): the compiled module and the demo's files.
  self.ZolkPage = { wasm, demo };
  Promise.all([wasm, demo]).then(() => { if (!run) status.textContent = 'Ready.'; }, (e) => {
    status.textContent = fromDisk
      ? 'Opened from disk, this page cannot load its parts: open zolk.html instead, the page in one file.'
      : 'Cannot load the page: ' + e.message;
  });

  const audio = ZolkAudio;

  // The current run.
  let run = null;
  let paused = false;
  let picture = null;  // the latest picture from the run, not yet drawn
  let lastFiles = null, ownFiles = false;

  // What the page hands a run at most: the worker keeps every file in its memory, beside the
  // copy that reaches it.
  const MAX_FILE_BYTES = 256 << 20, MAX_SET_BYTES = 512 << 20;
  function checkFiles(files) {
    if (!files || typeof files !== 'object') throw new Error('files must be an object of paths and bytes');
    let total = 0;
    for (const [name, bytes] of Object.entries(files)) {
      if (!(bytes instanceof Uint8Array)) throw new Error(name + ': not a Uint8Array');
      if (bytes.length > MAX_FILE_BYTES) {
        throw new Error(name + ' is too large (' + Math.round(bytes.length / 1048576) + ' MB; a file may have up to ' +
                        (MAX_FILE_BYTES >> 20) + ' MB)');
      }
      total += bytes.length;
    }
    if (total > MAX_SET_BYTES) {
      throw new Error('the files are too large together (' + Math.round(total / 1048576) + ' MB; up to ' +
                      (MAX_SET_BYTES >> 20) + ' MB)');
    }
  }

  // Starts a run; the promise settles on every outcome: the run's result, or an error whose
  // message is also on the status line.
  function startRun(options) {
    stopRun('a new run started');
    const worker = new Worker(self.zolkWorkerUrl || 'worker.js');
    picture = null;
    let offscreen = null;
    if (canHandOver) {
      freshCanvas();
      offscreen = canvas.transferControlToOffscreen();
      handedOver = true;
    }
    const r = { worker, virtual: !!options.virtual, transport: ZolkTransport.open(worker, audio), done: false };
    run = r;
    listenForPads(r.virtual);
    setPaused(false);
    ZolkTimeline.reset();
    if (options.start && !r.virtual) setPaused(true);  // a link's moment opens paused
    const result = new Promise((resolve, reject) => { r.resolve = resolve; r.reject = reject; });
    worker.onmessage = ({ data }) => {
      if (run !== r || r.transport.onMessage(data)) return;
      if (ZolkTimeline.message(data)) {
        if (data.type === 'moment') r.moment = data;
        if (data.type === 'moment' && paused) status.textContent = pausedText();
        return;
      }
      if (data.type === 'frame') showPicture(data);
      else if (data.type === 'first-picture') firstPicture(r);
      else if (data.type === 'log') console.log('zolk:', data.text);
      else if (data.type === 'result') finish(r, data);
      else if (data.type === 'waiting') {
        status.textContent = 'The program stopped: press a key to end.' + (data.meaning ? ' ' + sentence(data.meaning) : '');
      }
      else if (data.type === 'error') fail(r, new Error(data.message));
    };
    worker.onerror = (e) => { e.preventDefault(); fail(r, new Error(e.message || 'the run\'s worker failed to start')); };
    worker.onmessageerror = () => fail(r, new Error('a message from the run could not be read'));
    status.textContent = r.virtual ? 'Running in virtual time…' : options.label || 'Playing.';
    $('pause').hidden = r.virtual;
    $('text-screen').textContent = '';
    $('again').hidden = true;
    try {
      checkFiles(options.files);
    } catch (e) {
      fail(r, e);
      return result;
    }
    wasm.then((module) => {
      if (r.done) return;
      try {
        worker.postMessage({ ...r.transport.start, type: 'start', canvas: offscreen, module, files: options.files,
                             options: { virtual: r.virtual, until: options.until || 0, keys: options.keys || '',
                                        arg: options.arg || '', rate: audio.rate, start: options.start || '',
                                        paused: run === r && paused } },
                             offscreen ? [...r.transport.transfer, offscreen] : r.transport.transfer);
      } catch (e) {
        fail(r, new Error('cannot hand the files to the run: ' + e.message));
      }
    }, (e) => fail(r, e));
    return result;
  }
  audio.onStart(() => { if (run && !run.done) run.transport.audioStarted(); });

  // The program's meanings are written for a terminal: here a sentence of their own.
  const sentence = (text) => text.charAt(0).toUpperCase() + text.slice(1) + '.';

  function finish(r, data) {
    r.done = true;
    listenForPads(true);
    $('pause').hidden = true;
    r.worker.terminate();
    r.transport.retraces = data.retraces;
    status.textContent = data.exit_code === 0 ? 'The program ended.'
      : 'The program ended with exit code ' + data.exit_code + '.' + (data.meaning ? ' ' + sentence(data.meaning) : '');
    $('text-screen').textContent = data.text.trimEnd();
    $('again').hidden = false;
    r.resolve({ exit_code: data.exit_code, retraces: data.retraces, hashes: data.hashes });
  }

  function fail(r, error) {
    if (r.done) return;
    r.done = true;
    listenForPads(true);
    $('pause').hidden = true;
    r.worker.terminate();
    status.textContent = 'The run failed: ' + error.message;
    $('again').hidden = false;
    r.reject(error);
  }

  function stopRun(why) {
    if (run && !run.done) fail(run, new Error(why));
  }

  // Pictures the worker sends (where it could not draw itself, and the run's last) are drawn at
  // the display's next frame after they arrive; no frame callback runs while none is waiting.
  let frameRequested = false;
  function showPicture(data) {
    if (picture) draw();  // a band of rows: each one is drawn
    picture = data;
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(draw);
    }
  }
  function draw() {
    frameRequested = false;
    if (!picture) return;
    if (handedOver) freshCanvas();
    if (canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas.width = picture.width;
      canvas.height = picture.height;
    }
    // Opaque: the compositor draws nothing of the page under the picture.
    context2d = context2d || canvas.getContext('2d', { alpha: false });
    const rows = picture.data.byteLength / 4 / picture.width;
    context2d.putImageData(new ImageData(new Uint8ClampedArray(picture.data), picture.width, rows), 0, picture.top);
    picture = null;
    if (run && !run.done) run.transport.drawn();
    if (run) firstPicture(run);
  }
  function firstPicture(r) {
    if (r.drawn) return;
    r.drawn = true;
    performance.mark('zolk-first-picture');  // for measuring: the run's first picture is up
  }

  function setPaused(on) {
    if (on === paused) return;
    paused = on;
    autoPaused = false;
    audio.hold(on);
    if (run && !run.done) run.transport.pause(on);
    $('pause').textContent = on ? 'Resume' : 'Pause';
    if (run && !run.done) status.textContent = on ? pausedText() : 'Playing.';
    // Playing on after a seek back: the input logged after here goes (the run's log, live_run.h).
    if (!on) send(S.PLAY, 0, 0, '');
  }
  function pausedText() {
    const at = ZolkTimeline.retrace;
    return 'Paused' + (at ? ' at retrace ' + at : '') + ': . and , step, Shift a scene, Home the start; another key plays on.';
  }

  // A seek from the timeline: to the run's worker as an input event, paused or not.
  ZolkTimeline.attach({
    seek(retrace) {
      const r = run;
      if (!r || r.done || r.virtual) return;
      r.transport.input(S.inputEvent(S.SEEK, retrace, paused ? 1 : 0, ''));
    },
  });

  // A hidden page holds the run (and its sound) until it shows again.
  let autoPaused = false;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && run && !run.done && !run.virtual && !paused) {
      setPaused(true);
      autoPaused = true;
    } else if (!document.hidden && autoPaused) {
      setPaused(false);
    }
  });

  // Input for the run: keys by their key-script names or as the character typed, the mouse as a
  // fraction of the picture, the buttons as the mouse driver's mask.
  function send(kind, a, b, name) {
    const r = run;
    if (!r || r.done || r.virtual || paused) return;
    r.transport.input(S.inputEvent(kind, a, b, name));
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
    audio.start();
    screen.focus();
    demo.then((files) => playFiles(files, false, ZolkTimeline.linkedStart()));
  }
  $('start').addEventListener('click', start);

  // `start`: a moment ("876", "12.5s") the run opens at, paused.
  function playFiles(files, own, start) {
    lastFiles = files;
    ownFiles = own;
    $('demo').hidden = !own;
    const count = Object.keys(files).length;
    startRun({ files, start, label: own ? 'Playing your files (' + count + ').' : 'Playing the demo.' })
      .catch((e) => console.log('zolk:', e.message));
  }
  // A link to a moment typed into the address while the page is open goes there.
  window.addEventListener('hashchange', () => {
    const at = ZolkTimeline.linkedStart();
    if (!at || !started || !lastFiles) return;
    playFiles(lastFiles, ownFiles, at);
  });

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement) return;
    if (!started) {
      if (!MODIFIERS.has(e.key)) { e.preventDefault(); start(); }
      return;
    }
    if (paused) {
      if (ZolkTimeline.pausedKey(e)) { e.preventDefault(); return; }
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
  // Pointer events: a mouse moves the pointer and its buttons are the driver's; a touch or a
  // pen moves the pointer to where it lands and clicks there, and skips as a key does (Space,
  // which the title screen ignores). The run paces button changes by its frames, so a press and
  // release within one frame still reach the program as a click.
  const POINTER_BUTTONS = (e) => e.buttons & 7;
  // Listened for on the screen, as each run has a canvas of its own.
  const onCanvas = (listener) => (e) => { if (e.target === canvas) listener(e); };
  screen.addEventListener('pointermove', onCanvas((e) => { if (e.pointerType === 'mouse') mouseAt(e); }));
  screen.addEventListener('pointerdown', onCanvas((e) => {
    mouseAt(e);
    if (e.pointerType === 'mouse') {
      send(S.BUTTONS, POINTER_BUTTONS(e), 0, '');
      return;
    }
    e.preventDefault();
    showTouchKeys();
    send(S.KEY, 0, 0, 'Space');
    send(S.BUTTONS, 1, 0, '');
  }));
  screen.addEventListener('pointerup', onCanvas((e) => send(S.BUTTONS, e.pointerType === 'mouse' ? POINTER_BUTTONS(e) : 0, 0, '')));
  screen.addEventListener('pointercancel', onCanvas(() => send(S.BUTTONS, 0, 0, '')));
  screen.addEventListener('contextmenu', onCanvas((e) => e.preventDefault()));

  // On a touch device, a row of the keys the sequence asks for, beside the picture.
  const touchKeys = $('touch-keys');
  function showTouchKeys() { touchKeys.hidden = false; }
  if (matchMedia('(pointer: coarse)').matches) showTouchKeys();
  touchKeys.addEventListener('pointerdown', (e) => {
    const key = e.target.closest('button');
    if (!key) return;
    e.preventDefault();
    if (!started) { start(); return; }
    if (key.dataset.key === 'Pause') { if (run && !run.done) setPaused(!paused); return; }
    if (paused) { setPaused(false); return; }
    send(S.KEY, key.dataset.key === 'm' ? 'm'.codePointAt(0) : 0, 0, key.dataset.key === 'm' ? '' : key.dataset.key);
  });

  // Gamepads (standard mapping): the stick or the d-pad as the arrow keys, A Enter, B Esc,
  // Start Pause. Polled at the display's rate only while one is connected.
  const PAD_KEYS = [[12, 'Up'], [13, 'Down'], [14, 'Left'], [15, 'Right'], [0, 'Enter'], [1, 'Esc'], [9, 'Pause']];
  const PAD_REPEAT_MS = 120;
  let padsPolled = false;
  const padHeld = new Map();  // key -> when it next repeats
  function padPressed(pad) {
    const on = new Set();
    for (const [button, key] of PAD_KEYS) if (pad.buttons[button] && pad.buttons[button].pressed) on.add(key);
    const [x = 0, y = 0] = pad.axes;
    if (y < -0.5) on.add('Up');
    if (y > 0.5) on.add('Down');
    if (x < -0.5) on.add('Left');
    if (x > 0.5) on.add('Right');
    return on;
  }
  function pollPads(now) {
    const pads = [...navigator.getGamepads()].filter(Boolean);
    if (!pads.length) { padsPolled = false; padHeld.clear(); return; }
    const on = new Set(pads.flatMap((pad) => [...padPressed(pad)]));
    for (const key of [...padHeld.keys()]) if (!on.has(key)) padHeld.delete(key);
    for (const key of on) {
      const due = padHeld.get(key);
      if (due !== undefined && (key === 'Pause' || key === 'Enter' || key === 'Esc' || now < due)) continue;
      padHeld.set(key, due === undefined ? now + 3 * PAD_REPEAT_MS : now + PAD_REPEAT_MS);
      if (!started) start();
      else if (key === 'Pause') { if (run && !run.done) setPaused(!paused); }
      else if (paused) setPaused(false);
      else send(S.KEY, 0, 0, key);
    }
    requestAnimationFrame(pollPads);
  }
  // While a gamepadconnected listener is registered chromium polls the pads 250 times a second,
  // so the page listens only while no run plays (before the start, after the end) and, once a
  // pad has been seen, from then on.
  let padSeen = false, padListening = false;
  function padConnected() {
    padSeen = true;
    if (padsPolled) return;
    padsPolled = true;
    requestAnimationFrame(pollPads);
  }
  function listenForPads(on) {
    on = on || padSeen;
    if (on === padListening) return;
    padListening = on;
    if (on) addEventListener('gamepadconnected', padConnected);
    else removeEventListener('gamepadconnected', padConnected);
  }
  listenForPads(true);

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
  // A set holds ZOLKVAR.DAT and the media, in the pack or as loose files.
  const NOT_A_SET = 'These files are not a game set: a set needs ZOLKVAR.DAT, with zolkdata.PC ' +
    'or the folders introgra, samples and songs beside it.';
  function playOwn(pairs) {
    if (!pairs.length) { status.textContent = 'No files there.'; return; }
    if (!pairs.some(([path]) => /^zolkvar\.dat$/i.test(cleanPath(path)))) { status.textContent = NOT_A_SET; return; }
    started = true;
    $('start').hidden = true;
    audio.start();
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
      const given = options && options.files;
      return (given ? Promise.resolve(given) : demo).then((files) => startRun({
        ...options, files, label: given ? 'Playing the given files.' : 'Playing the demo.' }));
    },
    get retraces() { return run ? run.transport.retraces : 0; },
    // The timeline: where the last seek (or a link's start) arrived, with its frame hash; the
    // scenes the program names; a seek to a retrace.
    get moment() { return run && run.moment ? { retrace: run.moment.retrace, seconds: run.moment.seconds, hash: run.moment.hash } : null; },
    get scenes() { return ZolkTimeline.scenes; },
    get paused() { return paused; },
    seek(retrace) { ZolkTimeline.seekTo(retrace); },
    get audioFrames() { return audio.playedFrames; },
    get audioUnderruns() { return audio.underruns; },
    get transport() { return ZolkTransport.name; },
  };
})();
