// "Inspect files": a set -- the demo or a folder of the player's -- read by the same C++ as
// zolktool inspect --json (compiled into zolk.wasm, run in inspect-worker.js) and listed file by
// file with its origin, size, contents and check's findings beside it; an image opens the
// screen the program draws it into (animations frame by frame, played at their pacing, stepped
// or with a slider, saved as GIF; the palette with its cycling entries marked; the title
// picture with its hot-spots), saved as PNG; the song plays through the FM core with its notes
// per voice, the speech with its waveform, each saved as WAV, the song as MIDI. The worker's C++
// reads, plays and encodes; this file only draws and plays. Nothing leaves the machine.
// window.zolk.inspect({files, arg}) gives the same JSON object as the command.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);

  // One set in a worker of its own: its JSON first, then the screens of its images on request.
  function openSet(files, arg, module) {
    const worker = new Worker(self.zolkInspectWorkerUrl || 'inspect-worker.js');
    const waiting = new Map();
    let next = 0;
    const ask = (request) => new Promise((resolve, reject) => {
      const id = ++next;
      waiting.set(id, { resolve, reject });
      worker.postMessage({ ...request, id });
    });
    worker.onmessage = ({ data }) => {
      const w = waiting.get(data.id);
      waiting.delete(data.id);
      if (!w) return;
      if (data.error) w.reject(new Error(data.error));
      else w.resolve(data);
    };
    worker.onerror = (e) => {
      for (const w of waiting.values()) w.reject(new Error(e.message || 'the inspection failed'));
      waiting.clear();
    };
    const listed = ask({ type: 'inspect', files, arg, module }).then(({ json }) => {
      const result = JSON.parse(json);
      if (result.error) throw new Error(result.error);
      return result;
    });
    const screens = new Map();  // path and index -> the screen, asked for once
    return {
      listed,
      screen: (path, index) => {
        const key = path + '\n' + index;
        if (!screens.has(key)) screens.set(key, ask({ type: 'screen', path, index }).then(({ screen }) => screen && new Uint8Array(screen)));
        return screens.get(key);
      },
      midi: (path) => ask({ type: 'midi', path }).then(({ bytes }) => bytes && new Uint8Array(bytes)),
      gif: (path) => ask({ type: 'gif', path }).then(({ bytes }) => bytes && new Uint8Array(bytes)),
      pacing: (path) => ask({ type: 'pacing', path }).then(({ pacing }) => pacing),
      song: (path) => ask({ type: 'song', path, rate: SONG_RATE }).then(({ info }) => info),
      speech: (path) => ask({ type: 'speech', path }).then(({ info }) => info),
      wav: (kind, path) => ask({ type: 'wav', kind, path, rate: SONG_RATE }).then(({ wav }) => new Uint8Array(wav)),
      close: () => worker.terminate(),
    };
  }

  function inspect({ files, arg } = {}) {
    return Promise.all([files ? Promise.resolve(files) : ZolkPage.demo, ZolkPage.wasm]).then(([set, module]) => {
      const session = openSet(set, arg, module);
      return session.listed.finally(() => session.close());
    });
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  const eight = (v) => ((v & 63) << 2) | ((v & 63) >> 4);
  const baseName = (path) => path.slice(path.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '');
  function save(blob, name) {
    const link = element('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // The hot-spots of the title picture (rows 136..163).
  const HOT_SPOTS = [[64, 143], [149, 228], [234, 313]];
  const SONG_RATE = 44100;
  const CYCLING = (i) => i >= 246 && i <= 254;
  const GREY = (i) => i >= 248;

  let session = null;
  const RETRACES_PER_SECOND = 125875 / 1796;

  // An animation played frame by frame on the canvas at the pacing the C++ gives each frame
  // (the player the intro plays it with; for the others v2intro2's, as ani preview plays them).
  const frames = { file: null, pacing: null, timer: 0, playing: false, due: 0 };
  function stopFrames() {
    clearTimeout(frames.timer);
    frames.playing = false;
    $('inspect-play').textContent = 'Play';
  }
  function nextImage(file, image) {
    const k = file.images.indexOf(image);
    return file.images[(k + 1) % file.images.length];
  }
  // Each frame is due a whole number of retraces after the one before, from when play began, so
  // the time a screen takes to arrive does not add up.
  function playFrames(file, image) {
    if (!frames.playing || frames.file !== file) return;
    const k = file.images.indexOf(image);
    frames.due += 1000 * (frames.pacing ? frames.pacing.retraces[k] : 7) / RETRACES_PER_SECOND;
    frames.timer = setTimeout(() => {
      if (!frames.playing || frames.file !== file) return;
      const next = nextImage(file, image);
      view(file, next).then(() => playFrames(file, next));
    }, Math.max(0, frames.due - performance.now()));
  }
  async function openFrames(file) {
    if (frames.file === file) return;
    stopFrames();
    frames.file = file;
    frames.pacing = null;
    $('inspect-pace').textContent = '';
    const pacing = await session.pacing(file.path);
    if (frames.file !== file) return;
    frames.pacing = pacing;
    const counts = [...new Set(pacing.retraces)].join(' or ');
    $('inspect-pace').textContent = baseName(file.path) === pacing.as
      ? `At the intro's pacing of ${pacing.as}: ${counts} retraces a frame (70.086 retraces a second)`
      : `At a stated rate, v2intro2's ${counts} retraces a frame (70.086 retraces a second), as ani preview plays it`;
  }

  async function view(file, image) {
    const viewer = $('inspect-view');
    viewer.hidden = false;
    viewer.dataset.path = file.path;
    $('inspect-view-title').textContent = `${file.path}, ${file.kind === 'animation' ? 'frame' : 'image'} ${image.index}` +
      ` (${image.width} x ${image.height}${image.offset === undefined ? '' : ', at byte ' + image.offset}), frame hash ${image.hash}`;
    $('inspect-png').onclick = () => $('inspect-canvas').toBlob((blob) => save(blob, `${baseName(file.path)}_${image.index}.png`));
    stopSound();
    $('inspect-sound').hidden = true;
    const slider = $('inspect-frame');
    $('inspect-frames').hidden = $('inspect-pace').hidden = file.kind !== 'animation';
    viewer.dataset.index = String(image.index);
    if (file.kind !== 'animation') {
      stopFrames();
      frames.file = null;
    } else {
      openFrames(file);
      $('inspect-play').onclick = () => {
        if (frames.playing) return stopFrames();
        frames.playing = true;
        frames.due = performance.now();
        $('inspect-play').textContent = 'Pause';
        playFrames(file, image);
      };
      $('inspect-step').onclick = () => {
        stopFrames();
        view(file, nextImage(file, image));
      };
      $('inspect-gif').onclick = () => session.gif(file.path).then((gif) => {
        if (gif) save(new Blob([gif], { type: 'image/gif' }), baseName(file.path) + '.gif');
      });
    }
    if (file.kind === 'animation') {
      slider.min = file.images[0].index;
      slider.max = file.images[file.images.length - 1].index;
      slider.value = image.index;
      slider.oninput = () => {
        stopFrames();
        view(file, file.images.find((i) => i.index === Number(slider.value)) || image);
      };
    }
    const screen = await session.screen(file.path, image.index);
    if (!screen || viewer.dataset.path !== file.path || viewer.dataset.index !== String(image.index)) return;
    const canvas = $('inspect-canvas');
    const g = canvas.getContext('2d');
    const picture = g.createImageData(320, 200);
    for (let p = 0; p < 64000; ++p) {
      const c = 64000 + 3 * screen[p];
      picture.data.set([eight(screen[c]), eight(screen[c + 1]), eight(screen[c + 2]), 255], 4 * p);
    }
    g.putImageData(picture, 0, 0);
    if (file.kind === 'picture') {
      g.strokeStyle = '#ff0';
      for (const [x0, x1] of HOT_SPOTS) g.strokeRect(x0 + 0.5, 136.5, x1 - x0, 163 - 136);
    }
    // The palette, 16 x 16; entries the program animates outlined.
    const palette = $('inspect-palette');
    palette.replaceChildren();
    const marked = file.path.endsWith('v2intro1.ani') ? CYCLING : file.kind === 'picture' ? GREY : () => false;
    for (let i = 0; i < 256; ++i) {
      const cell = element('span', marked(i) ? 'entry marked' : 'entry');
      const c = 64000 + 3 * i;
      cell.style.background = `rgb(${eight(screen[c])},${eight(screen[c + 1])},${eight(screen[c + 2])})`;
      cell.title = `${i}: ${screen[c]}, ${screen[c + 1]}, ${screen[c + 2]}` +
        (marked(i) ? (file.kind === 'picture' ? ' (shown as the grey ramps)' : ' (cycles)') : '');
      palette.append(cell);
    }
  }

  // Sound: the song as the FM core plays it (its notes per voice as a piano roll) and the speech
  // (its waveform), each in an AudioBuffer played on an audio context of the inspector's own,
  // made inside the click that asks for it. The playhead follows the context's clock.
  let audio = null, analyser = null;  // the analyser, between the sound and the output, for its level
  const playback = { path: null, kind: null, rate: 0, length: 0, source: null, startedAt: 0, offset: 0, ended: false };
  const position = () => {
    if (!playback.source) return playback.offset;
    return Math.min(playback.length, playback.offset + Math.round((audio.currentTime - playback.startedAt) * playback.rate));
  };
  // The largest sample of the last 2048 frames that reached the output.
  function peak() {
    if (!analyser) return 0;
    const recent = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(recent);
    return recent.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  }
  function stopSound() {
    if (!playback.source) return;
    playback.offset = position();
    playback.source.onended = null;
    playback.source.stop();
    playback.source = null;
    $('inspect-sound-play').textContent = 'Play';
  }
  function startSound(buffer) {
    if (playback.offset >= playback.length) playback.offset = 0;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    if (!analyser) {
      analyser = audio.createAnalyser();
      analyser.fftSize = 2048;
      analyser.connect(audio.destination);
    }
    source.connect(analyser);
    source.onended = () => {
      if (playback.source !== source) return;
      playback.offset = playback.length;
      playback.source = null;
      playback.ended = true;
      $('inspect-sound-play').textContent = 'Play';
    };
    playback.startedAt = audio.currentTime;
    source.start(0, playback.offset / playback.rate);
    playback.source = source;
    playback.ended = false;
    $('inspect-sound-play').textContent = 'Pause';
    const roll = $('inspect-roll');
    const drawn = roll.getContext('2d');
    const still = roll.still;
    const tick = () => {
      if (playback.source !== source || roll.still !== still) return;
      drawn.drawImage(still, 0, 0);
      const x = LABELS + (roll.width - LABELS) * position() / playback.length;
      drawn.fillStyle = '#fff';
      drawn.fillRect(Math.round(x), 0, 1, roll.height);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  const LABELS = 72;  // the lane names' column
  const laneColour = (lane) => `hsl(${(lane * 137) % 360}, 75%, 62%)`;
  // The sound view is drawn once on a canvas of its own (`roll.still`), which the playhead's
  // frames copy from: a dark one of the view's width and `height`.
  function stillCanvas(roll, height) {
    roll.height = height;
    const still = document.createElement('canvas');
    still.width = roll.width;
    still.height = roll.height;
    const g = still.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, still.width, still.height);
    return still;
  }
  function showStill(roll, still, notes, lanes) {
    roll.dataset.notes = notes;
    roll.dataset.lanes = lanes;
    roll.still = still;
    roll.getContext('2d').drawImage(still, 0, 0);
  }
  // The piano roll: a lane per voice that sounds, time across, each lane's keys from its lowest
  // (bottom) to its highest.
  function drawRoll(info) {
    const roll = $('inspect-roll');
    const lanes = [...new Set(info.notes.map((n) => n[0]))].sort((a, b) => a - b);
    const band = 30;
    const still = stillCanvas(roll, Math.max(1, lanes.length) * band);
    const g = still.getContext('2d');
    const seconds = info.frames / info.rate;
    const across = (s) => LABELS + (still.width - LABELS) * s / seconds;
    g.font = '12px sans-serif';
    lanes.forEach((lane, row) => {
      const keys = info.notes.filter((n) => n[0] === lane).map((n) => n[1]);
      const low = Math.min(...keys), high = Math.max(...keys);
      const step = (band - 4) / (high - low + 1);
      const top = row * band;
      g.fillStyle = row % 2 ? '#181818' : '#202020';
      g.fillRect(0, top, still.width, band);
      g.fillStyle = laneColour(lane);
      g.fillText(info.lanes[lane], 4, top + band / 2 + 4);
      for (const [l, key, start, end] of info.notes) {
        if (l !== lane) continue;
        g.fillRect(across(start), top + 2 + (high - key) * step, Math.max(1, across(end) - across(start)), Math.max(2, step));
      }
    });
    showStill(roll, still, String(info.notes.length), lanes.map((l) => info.lanes[l]).join(', '));
  }
  // The waveform: each column the lowest and highest sample it covers.
  function drawWave(info) {
    const roll = $('inspect-roll');
    const still = stillCanvas(roll, 160);
    const g = still.getContext('2d');
    g.fillStyle = laneColour(1);
    const columns = still.width - LABELS, mid = still.height / 2;
    for (let x = 0; x < columns; ++x) {
      const from = Math.floor(info.frames * x / columns), to = Math.max(from + 1, Math.floor(info.frames * (x + 1) / columns));
      let low = 0, high = 0;
      for (let i = from; i < to && i < info.frames; ++i) {
        low = Math.min(low, info.samples[i]);
        high = Math.max(high, info.samples[i]);
      }
      g.fillRect(LABELS + x, mid - high * mid / 32768, 1, Math.max(1, (high - low) * mid / 32768));
    }
    g.fillText(`${info.rate} Hz`, 4, mid + 4);
    showStill(roll, still, '', '');
  }

  // Opens the song or speech `file` and plays it from its start (called inside a click).
  async function listen(file) {
    if (!audio) audio = new AudioContext({ sampleRate: SONG_RATE });
    audio.resume();
    stopSound();
    stopFrames();
    $('inspect-view').hidden = true;
    const panel = $('inspect-sound');
    panel.hidden = false;
    panel.dataset.path = file.path;
    const song = file.kind === 'song';
    $('inspect-sound-title').textContent = `${file.path}: ${song ? 'playing it through the FM core' : 'decoding'}…`;
    let info;
    try {
      info = await (song ? session.song(file.path) : session.speech(file.path));
    } catch (e) {
      $('inspect-sound-title').textContent = `${file.path}: ${e.message}`;
      return;
    }
    if (panel.dataset.path !== file.path) return;
    const channels = song ? 2 : 1;
    const buffer = audio.createBuffer(channels, Math.max(1, info.frames), info.rate);
    for (let c = 0; c < channels; ++c) {
      const out = buffer.getChannelData(c);
      for (let i = 0; i < info.frames; ++i) out[i] = info.samples[i * channels + c] / 32768;
    }
    $('inspect-sound-title').textContent = song
      ? `${file.path}: ${info.seconds.toFixed(1)} s through the FM core${info.cut ? ' (cut at the limit)' : ''}, ` +
        `${info.notes.length} notes`
      : `${file.path}: ${(info.frames / info.rate).toFixed(2)} s at ${info.rate} Hz`;
    (song ? drawRoll : drawWave)(info);
    Object.assign(playback, { path: file.path, kind: file.kind, rate: info.rate, length: info.frames, offset: 0 });
    $('inspect-sound-play').onclick = () => {
      if (playback.source) stopSound();
      else startSound(buffer);
    };
    $('inspect-wav').onclick = () => session.wav(file.kind, file.path).then((wav) =>
      save(new Blob([wav], { type: 'audio/wav' }), baseName(file.path) + '.wav'));
    startSound(buffer);
  }

  // The listing: one row per file, its findings right under it.
  function show(result, title) {
    const list = $('inspect-list');
    list.replaceChildren();
    $('inspect-title').textContent = title;
    for (const f of result.files) {
      const row = element('li', 'file ' + f.origin);
      row.dataset.path = f.path;
      const head = element('div', 'head');
      head.append(element('code', 'path', f.path), element('span', 'origin', f.origin),
                  element('span', 'size', f.size + ' bytes'), element('span', 'what', f.summary || f.kind));
      row.append(head);
      if (f.images.length) {
        const images = element('div', 'images');
        for (const i of f.images) {
          // A sheet's image says its size and where its table points to; a frame its number.
          const b = element('button', 'image', i.offset === undefined ? String(i.index)
            : `${i.index}: ${i.width} x ${i.height} at byte ${i.offset}`);
          b.type = 'button';
          if (i.offset !== undefined) b.dataset.offset = String(i.offset);
          b.title = `${i.width} x ${i.height}, frame hash ${i.hash}`;
          b.addEventListener('click', () => view(f, i));
          images.append(b);
        }
        row.append(images);
      }
      if ((f.kind === 'song' || f.kind === 'speech') && f.origin !== 'missing') {
        const b = element('button', 'listen', 'Play');
        b.type = 'button';
        b.addEventListener('click', () => listen(f));
        head.append(b);
      }
      if (f.kind === 'song' && f.origin !== 'missing') {
        const b = element('button', 'export', 'Save as MIDI');
        b.type = 'button';
        b.addEventListener('click', () => session.midi(f.path).then((midi) => {
          if (midi) save(new Blob([midi], { type: 'audio/midi' }), baseName(f.path) + '.mid');
        }));
        head.append(b);
      }
      for (const finding of f.findings) row.append(element('p', 'finding ' + finding.level, finding.level + ': ' + finding.text));
      list.append(row);
    }
    const general = $('inspect-findings');
    general.replaceChildren();
    for (const finding of result.findings) general.append(element('li', 'finding ' + finding.level, finding.level + ': ' + finding.text));
  }

  async function open(files, title) {
    $('inspect').hidden = false;
    $('inspect-view').hidden = true;
    stopSound();
    stopFrames();
    frames.file = null;
    $('inspect-sound').hidden = true;
    $('inspect-title').textContent = 'Reading ' + title + '…';
    if (session) session.close();
    session = openSet(files || await ZolkPage.demo, '', await ZolkPage.wasm);
    return session.listed.then((result) => { show(result, title); return result; },
                               (e) => { $('inspect-title').textContent = 'Cannot inspect ' + title + ': ' + e.message; });
  }

  $('inspect-demo').addEventListener('click', () => open(null, 'the demo'));
  $('inspect-folder').addEventListener('change', async (e) => {
    const files = {};
    for (const f of e.target.files) {
      const path = (f.webkitRelativePath.split('/').slice(1).join('/') || f.name)
        .split(/[\\/]+/).filter((p) => p && p !== '.' && p !== '..').join('/');
      files[path] = new Uint8Array(await f.arrayBuffer());
    }
    e.target.value = '';
    open(files, 'your files');
  });
  $('inspect-close').addEventListener('click', () => {
    stopSound();
    stopFrames();
    $('inspect').hidden = true;
    if (session) session.close();
    session = null;
  });

  window.zolk = Object.assign(window.zolk || {}, { inspect });
  // What the inspector plays: the item, the frames its sound has played and its length in frames.
  Object.defineProperty(window.zolk, 'inspectPlayback', {
    get: () => ({ path: playback.path, kind: playback.kind, playing: playback.source !== null, ended: playback.ended,
                  frames: position(), length: playback.length, rate: playback.rate, peak: peak() }),
  });
})();
