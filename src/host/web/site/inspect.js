// "Inspect files": a set -- the demo or a folder of the player's -- read by the same C++ as
// zolktool inspect --json (compiled into zolk.wasm, run in inspect-worker.js) and listed file by
// file with its origin, size, contents, images and check's findings beside it. Nothing leaves
// the machine. window.zolk.inspect({files, arg}) gives the same JSON object as the command.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);

  function inspect({ files, arg } = {}) {
    const given = files ? Promise.resolve(files) : Promise.all(['ZOLKVAR.DAT', 'zolkdata.PC'].map(async (name) => {
      const response = await fetch('demo/' + name);
      if (!response.ok) throw new Error('demo/' + name + ': ' + response.status);
      return [name, new Uint8Array(await response.arrayBuffer())];
    })).then(Object.fromEntries);
    return given.then((set) => new Promise((resolve, reject) => {
      const worker = new Worker('inspect-worker.js');
      worker.onmessage = ({ data }) => {
        worker.terminate();
        if (data.error) return reject(new Error(data.error));
        const result = JSON.parse(data.json);
        if (result.error) reject(new Error(result.error));
        else resolve(result);
      };
      worker.onerror = (e) => { worker.terminate(); reject(new Error(e.message || 'the inspection failed')); };
      worker.postMessage({ files: set, arg });
    }));
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The listing: one row per file, its findings right under it.
  function show(result, title) {
    const panel = $('inspect');
    panel.hidden = false;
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
        const images = element('details', 'images');
        images.append(element('summary', '', f.images.length + (f.images.length === 1 ? ' image' : ' images')));
        const table = element('ol', 'image-list');
        for (const i of f.images)
          table.append(element('li', '', `${i.index}: ${i.width} x ${i.height}, frame hash ${i.hash}`));
        images.append(table);
        row.append(images);
      }
      for (const finding of f.findings) row.append(element('p', 'finding ' + finding.level, finding.level + ': ' + finding.text));
      list.append(row);
    }
    const general = $('inspect-findings');
    general.replaceChildren();
    for (const finding of result.findings) general.append(element('li', 'finding ' + finding.level, finding.level + ': ' + finding.text));
  }

  function run(files, title) {
    $('inspect-title').textContent = 'Reading ' + title + '…';
    $('inspect').hidden = false;
    return inspect({ files }).then((result) => { show(result, title); return result; },
                                   (e) => { $('inspect-title').textContent = 'Cannot inspect ' + title + ': ' + e.message; });
  }

  $('inspect-demo').addEventListener('click', () => run(undefined, 'the demo'));
  $('inspect-folder').addEventListener('change', async (e) => {
    const files = {};
    for (const f of e.target.files) {
      const path = (f.webkitRelativePath.split('/').slice(1).join('/') || f.name)
        .split(/[\\/]+/).filter((p) => p && p !== '.' && p !== '..').join('/');
      files[path] = new Uint8Array(await f.arrayBuffer());
    }
    e.target.value = '';
    run(files, 'your files');
  });
  $('inspect-close').addEventListener('click', () => { $('inspect').hidden = true; });

  window.zolk = Object.assign(window.zolk || {}, { inspect });
})();
