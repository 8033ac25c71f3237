// Writes the page as one file that plays from disk (file://) or from any host as it is: the
// page's markup, with its scripts, style, workers, the wasm and the demo media packed into one
// gzip stream inside it (zopfli's, where it is installed). The workers start from blob: URLs.
//   node bundle.mjs SITE_DIR OUT.html
//
// The packed bytes go into the page as characters of windows-1252 (one byte each), escaped
// where HTML would change them (NUL, CR, '<') and the escape itself; the loader reads them back
// through the same table the browser decoded them with.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [site, out] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node bundle.mjs SITE_DIR OUT.html');
  process.exit(64);
}
const read = (name) => fs.readFileSync(path.join(site, name));
const html = read('index.html').toString('utf8');

// The page's scripts in their order; each worker as the scripts it imports, then its own.
// Every script goes into the pack once (zolk.js serves both workers: packed twice it would cost
// its whole compressed size again, being longer than deflate's window); the loader joins a
// worker's scripts into one blob.
const pageScripts = [...html.matchAll(/<script src="([^"]+)"><\/script>\n?/g)].map((m) => m[1]);
const scripts = new Map();
const workerScripts = (name) => {
  const source = read(name).toString('utf8');
  const imports = /importScripts\(([^)]*)\);\n/.exec(source);
  const names = imports ? [...imports[1].matchAll(/'([^']+)'/g)].map((m) => m[1]) : [];
  for (const n of names) if (!scripts.has(n)) scripts.set(n, read(n).toString('utf8'));
  scripts.set(name, imports ? source.replace(imports[0], '') : source);
  return [...names, name];
};
const workers = { 'worker.js': workerScripts('worker.js') };
if (fs.existsSync(path.join(site, 'inspect-worker.js'))) workers['inspect-worker.js'] = workerScripts('inspect-worker.js');
for (const name of pageScripts) scripts.set(name, read(name).toString('utf8'));

// The scripts minified with terser (Debian's node-terser), where it is installed: names of
// locals shortened, whitespace and comments gone; the top-level names, which the scripts share,
// stay.
let minify = null;
try {
  ({ minify } = createRequire(import.meta.url)('terser'));
} catch {
  console.error('bundle: terser is not installed (node-terser); the scripts go in as they are');
}
const parts = { 'style.css': read('style.css'), 'zolk.wasm': read('zolk.wasm') };
for (const [name, source] of scripts) parts['script/' + name] = Buffer.from(minify ? (await minify(source)).code : source);
for (const name of fs.readdirSync(path.join(site, 'demo')).sort()) parts['demo/' + name] = read('demo/' + name);

// The pack: a JSON index (name -> [offset, length]) after its length in 4 bytes, then the parts.
let offset = 0;
const index = {};
for (const [name, bytes] of Object.entries(parts)) { index[name] = [offset, bytes.length]; offset += bytes.length; }
const head = Buffer.from(JSON.stringify(index));
const length = Buffer.alloc(4);
length.writeUInt32LE(head.length);
// Packed with zopfli (a gzip stream as the browser's DecompressionStream reads it, smaller than
// zlib's best), or with zlib where zopfli is missing.
const raw = Buffer.concat([length, head, ...Object.values(parts)]);
let packed;
const rawPath = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-bundle-')), 'pack');
try {
  fs.writeFileSync(rawPath, raw);
  packed = execFileSync('zopfli', ['--gzip', '-c', rawPath], { maxBuffer: 1 << 30 });
} catch (e) {
  if (e.code !== 'ENOENT') throw e;
  console.error('bundle: zopfli is not installed; packing with zlib (larger)');
  packed = zlib.gzipSync(raw, { level: 9 });
} finally {
  fs.rmSync(path.dirname(rawPath), { recursive: true, force: true });
}

// Escaped: ESC (0x01) x stands for the byte x - 0x40 of NUL, ESC, CR and '<'.
const ESC = 0x01, ESCAPED = new Set([0x00, 0x01, 0x0d, 0x3c]);
const body = [];
for (const b of packed) {
  if (ESCAPED.has(b)) body.push(ESC, b + 0x40);
  else body.push(b);
}

const loader = `'use strict';
(async () => {
  const status = document.getElementById('status');
  try {
    const text = document.getElementById('zolk-pack').textContent;
    const table = new Map();
    const all = new TextDecoder('windows-1252').decode(Uint8Array.from({ length: 256 }, (_, i) => i));
    for (let i = 0; i < 256; ++i) table.set(all.charCodeAt(i), i);
    const bytes = new Uint8Array(text.length);
    let n = 0;
    for (let i = 0; i < text.length; ++i) {
      const b = table.get(text.charCodeAt(i));
      bytes[n++] = b === ${ESC} ? table.get(text.charCodeAt(++i)) - 0x40 : b;
    }
    const stream = new Blob([bytes.subarray(0, n)]).stream().pipeThrough(new DecompressionStream('gzip'));
    const pack = new Uint8Array(await new Response(stream).arrayBuffer());
    const headLength = new DataView(pack.buffer).getUint32(0, true);
    const index = JSON.parse(new TextDecoder().decode(pack.subarray(4, 4 + headLength)));
    const part = (name) => { const [at, size] = index[name]; return pack.subarray(4 + headLength + at, 4 + headLength + at + size); };
    const workers = ${JSON.stringify(workers)};
    const url = (names) => URL.createObjectURL(new Blob(names.flatMap((n) => [part('script/' + n), '\\n;\\n']), { type: 'text/javascript' }));
    const style = document.createElement('style');
    style.textContent = new TextDecoder().decode(part('style.css'));
    document.head.appendChild(style);
    self.zolkWorkerUrl = url(workers['worker.js']);
    if (workers['inspect-worker.js']) self.zolkInspectWorkerUrl = url(workers['inspect-worker.js']);
    self.zolkWasmBytes = part('zolk.wasm');
    self.zolkDemoFiles = Object.fromEntries(Object.keys(index).filter((k) => k.startsWith('demo/'))
      .map((k) => [k.slice(5), part(k).slice()]));
    for (const name of ${JSON.stringify(pageScripts)}) {
      const script = document.createElement('script');
      script.textContent = new TextDecoder().decode(part('script/' + name));
      document.body.appendChild(script);
    }
  } catch (e) {
    status.textContent = 'Cannot unpack the page: ' + e.message;
  }
})();
`;

// The markup in windows-1252: anything beyond ASCII as a character reference.
const ascii = (s) => s.replace(/[^\x00-\x7f]/g, (c) => '&#' + c.codePointAt(0) + ';');
let page = html.replace(/<meta charset="utf-8">/i, '<meta charset="windows-1252">')
  .replace(/<link rel="stylesheet" href="style.css">\n?/, '')
  .replace(/<link rel="manifest"[^>]*>\n?/, '')
  .replace(/<link rel="icon"[^>]*>/, '<link rel="icon" href="data:,">');
for (const name of pageScripts) page = page.replace(`<script src="${name}"></script>\n`, '');
const [before, after] = ascii(page).split('</body>');
const result = Buffer.concat([
  Buffer.from(before + '<script type="application/x-zolk-pack" id="zolk-pack">', 'latin1'),
  Buffer.from(body),
  Buffer.from('</script>\n<script>\n' + loader + '</script>\n</body>' + after, 'latin1'),
]);
fs.writeFileSync(out, result);
console.log(`bundle: wrote ${out} (${Math.round(result.length / 1024)} KiB)`);
