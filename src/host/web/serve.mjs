// A small static server for the page, on 127.0.0.1 only: the right MIME types and, unless
// --plain, the cross-origin isolation headers that give the page shared memory (without them
// it runs over messages, as on any static host).
//   node serve.mjs [--plain] SITE_DIR [PORT]
// It serves regular files inside SITE_DIR only (no link out of it, no FIFO or device), GET
// and HEAD only (405 otherwise), to a Host that names the loopback only (421 otherwise, so a
// page elsewhere cannot reach it through a name of its own), and answers every bad request
// with an error instead of ending.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { pipeline } from 'node:stream';

const args = process.argv.slice(2);
const plain = args[0] === '--plain';
if (plain) args.shift();
const [root, portText = '8080'] = args;
if (!root || root.startsWith('-') || !fs.existsSync(path.join(root, 'index.html')) || !/^\d+$/.test(portText)) {
  console.error('usage: node serve.mjs [--plain] SITE_DIR [PORT]  (SITE_DIR holds index.html)');
  process.exit(64);
}
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
  '.png': 'image/png', '.json': 'application/json', '.webmanifest': 'application/manifest+json' };
const ISOLATION = plain ? {} : { 'Cross-Origin-Opener-Policy': 'same-origin',
                                 'Cross-Origin-Embedder-Policy': 'require-corp' };
const base = fs.realpathSync(root);
const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]']);

function hostIsLoopback(host) {
  if (!host) return false;
  const m = /^(\[[^\]]*\]|[^:]*)(?::\d+)?$/.exec(host.toLowerCase());
  return !!m && LOOPBACK.has(m[1]);
}

function refuse(res, code, extra = {}) {
  res.writeHead(code, { 'Content-Type': 'text/plain; charset=utf-8', ...extra })
    .end(code + ' ' + http.STATUS_CODES[code] + '\n');
}

// The file a request names, opened: a regular file whose real path lies inside the site.
// Opened without blocking (a FIFO would wait for a writer) and checked once open.
async function openInSite(name) {
  const real = await fs.promises.realpath(path.join(base, name));
  if (!real.startsWith(base + path.sep)) return null;
  const handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW);
  const stat = await handle.stat();
  if (!stat.isFile()) { await handle.close(); return null; }
  return { handle, stat, real };
}

async function answer(req, res) {
  if (!hostIsLoopback(req.headers.host)) return refuse(res, 421);
  if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(res, 405, { Allow: 'GET, HEAD' });
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  } catch {
    return refuse(res, 400);
  }
  if (name.includes('\0') || name.split('/').includes('..')) return refuse(res, 400);
  if (name.endsWith('/')) name += 'index.html';
  let file;
  try {
    file = await openInSite(name);
  } catch {
    file = null;
  }
  if (!file) return refuse(res, 404);
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file.real)] || 'application/octet-stream',
    'Content-Length': file.stat.size, 'Cache-Control': 'no-cache', ...ISOLATION });
  if (req.method === 'HEAD') { await file.handle.close(); res.end(); return; }
  // pipeline closes the file when the client goes early too.
  pipeline(file.handle.createReadStream(), res, () => {});
}

const server = http.createServer((req, res) => {
  answer(req, res).catch(() => { if (!res.headersSent) refuse(res, 500); else res.destroy(); });
});
server.on('clientError', (e, socket) => socket.destroy());
server.on('error', (e) => { console.error('serve: ' + e.message); process.exit(1); });
server.listen(Number(portText), '127.0.0.1', () => {
  console.log('Serving ' + base + ' on http://127.0.0.1:' + server.address().port + '/' +
              (plain ? ' without isolation headers' : '') + '  (Ctrl+C stops)');
});
