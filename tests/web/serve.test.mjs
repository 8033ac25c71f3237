// The page's server (src/host/web/serve.mjs): what a hostile page or a bad site folder can send
// it is answered with an error, and it goes on answering.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-serve-'));
const site = path.join(work, 'site');
let server, port;

before(async () => {
  fs.mkdirSync(path.join(site, 'demo'), { recursive: true });
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html>page\n');
  fs.writeFileSync(path.join(site, 'demo', 'a.js'), 'inside\n');
  fs.writeFileSync(path.join(work, 'secret.txt'), 'outside\n');
  fs.symlinkSync(path.join(work, 'secret.txt'), path.join(site, 'out.txt'));
  fs.symlinkSync('demo/a.js', path.join(site, 'in.js'));
  execFileSync('mkfifo', [path.join(site, 'fifo.js')]);
  server = spawn(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  port = await new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => { const m = /127\.0\.0\.1:(\d+)\//.exec(String(d)); if (m) resolve(Number(m[1])); });
    server.on('exit', (code) => reject(new Error('the server ended: ' + code)));
  });
});

after(() => {
  server?.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

// One raw request (the path as it is, no client-side cleaning): status, headers and body.
function request(target, { method = 'GET', host = `127.0.0.1:${port}` } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers: { Host: host }, timeout: 3000 }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('timeout', () => req.destroy(new Error(`${method} ${target}: no answer`)));
    req.on('error', reject);
    req.end();
  });
}

test('each bad request has its answer, and the server answers on after each', async () => {
  const cases = [
    ['/%00', {}, 400],
    ['/%E0%A4%A', {}, 400],
    ['/demo/%2e%2e/%2e%2e/secret.txt', {}, 404],
    ['/demo/..%2f..%2fsecret.txt', {}, 400],
    ['/../secret.txt', {}, 404],
    ['/nothing.js', {}, 404],
    ['/demo', {}, 404],
    ['/out.txt', {}, 404],
    ['/fifo.js', {}, 404],
    ['/', { method: 'POST' }, 405],
    ['/', { method: 'PUT' }, 405],
    ['/', { host: 'evil.example' }, 421],
    ['/', { host: 'evil.example:' + 8080 }, 421],
    ['/', { host: '127.0.0.1.evil.example' }, 421],
  ];
  for (const [target, options, status] of cases) {
    const res = await request(target, options);
    assert.equal(res.status, status, `${options.method || 'GET'} ${target} Host ${options.host || 'loopback'}`);
    assert.ok(!res.body.includes('outside'));
    assert.equal((await request('/')).status, 200, `the server answers after ${target}`);
  }
});

test('the site\'s files: with isolation headers, links inside the site followed, every loopback name', async () => {
  const page = await request('/');
  assert.equal(page.body, '<!doctype html>page\n');
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  assert.equal(page.headers['cross-origin-opener-policy'], 'same-origin');
  assert.equal(page.headers['cross-origin-embedder-policy'], 'require-corp');
  assert.equal((await request('/in.js')).body, 'inside\n');
  for (const host of ['localhost', `localhost:${port}`, '[::1]', `[::1]:${port}`, 'LOCALHOST'])
    assert.equal((await request('/demo/a.js', { host })).status, 200, host);
  const head = await request('/demo/a.js', { method: 'HEAD' });
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-length'], '7');
});
