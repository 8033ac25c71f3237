// A small static server for the page: the right MIME types and the cross-origin isolation the
// page's shared memory needs. Serves on 127.0.0.1 only.
//   node serve.mjs SITE_DIR [PORT]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const [root, portText = '8080'] = process.argv.slice(2);
if (!root || !fs.existsSync(path.join(root, 'index.html'))) {
  console.error('usage: node serve.mjs SITE_DIR [PORT]  (SITE_DIR holds index.html)');
  process.exit(64);
}
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm',
  '.png': 'image/png', '.json': 'application/json' };
const base = path.resolve(root);

const server = http.createServer((req, res) => {
  let name;
  try { name = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch { name = '/'; }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(base, '.' + name);
  if (!file.startsWith(base + path.sep) || req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(403).end();
    return;
  }
  fs.readFile(file, (err, body) => {
    if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n'); return; }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': 'no-cache' });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
});
server.on('error', (e) => { console.error('serve: ' + e.message); process.exit(1); });
server.listen(Number(portText), '127.0.0.1', () => {
  console.log('Serving ' + base + ' on http://127.0.0.1:' + server.address().port + '/  (Ctrl+C stops)');
});
