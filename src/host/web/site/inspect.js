// "Inspect files": a set -- the demo or a folder of the player's -- read by the same C++ as
// zolktool inspect --json (compiled into zolk.wasm, run in inspect-worker.js) and listed file by
// file with its origin, size, contents and check's findings beside it; an image opens the
// screen the program draws it into (animations frame by frame with a slider, the palette with
// its cycling entries marked, the title picture with its hot-spots), saved as PNG; the song
// saves as MIDI. Nothing leaves the machine. window.zolk.inspect({files, arg}) gives the same JSON object as the command.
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
    return {
      listed,
      screen: (path, index) => ask({ type: 'screen', path, index }).then(({ screen }) => screen && new Uint8Array(screen)),
      midi: (path) => ask({ type: 'midi', path }).then(({ midi }) => midi && new Uint8Array(midi)),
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
  const CYCLING = (i) => i >= 246 && i <= 254;
  const GREY = (i) => i >= 248;

  let session = null;

  async function view(file, image) {
    const viewer = $('inspect-view');
    viewer.hidden = false;
    viewer.dataset.path = file.path;
    $('inspect-view-title').textContent = `${file.path}, ${file.kind === 'animation' ? 'frame' : 'image'} ${image.index}` +
      ` (${image.width} x ${image.height}), frame hash ${image.hash}`;
    $('inspect-png').onclick = () => $('inspect-canvas').toBlob((blob) => save(blob, `${baseName(file.path)}_${image.index}.png`));
    const slider = $('inspect-frame');
    slider.hidden = file.kind !== 'animation';
    if (file.kind === 'animation') {
      slider.min = file.images[0].index;
      slider.max = file.images[file.images.length - 1].index;
      slider.value = image.index;
      slider.oninput = () => view(file, file.images.find((i) => i.index === Number(slider.value)) || image);
    }
    const screen = await session.screen(file.path, image.index);
    if (!screen || viewer.dataset.path !== file.path) return;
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
          const b = element('button', 'image', String(i.index));
          b.type = 'button';
          b.title = `${i.width} x ${i.height}, frame hash ${i.hash}`;
          b.addEventListener('click', () => view(f, i));
          images.append(b);
        }
        row.append(images);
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
    $('inspect').hidden = true;
    if (session) session.close();
    session = null;
  });

  window.zolk = Object.assign(window.zolk || {}, { inspect });
})();
