// The web page in Debian's chromium, headless, driven by playwright-core: the page's runs give
// the same exit codes, retraces and frame hashes as `zolktool run` on the same files, in
// virtual time and in real time with keys typed at the page, on both transports: served by
// our server (cross-origin isolated: shared memory) and by `python3 -m http.server` (no
// isolation headers, as any static host: messages).
//   ZOLK_WEB_SITE  the built site (default build-web/site)
//   ZOLKTOOL       the native zolktool (default build-web/native/src/zolktool)
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync, execSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.ZOLK_WEB_SITE || path.join(repo, 'build-web/site');
const zolktool = process.env.ZOLKTOOL || path.join(repo, 'build-web/native/src/zolktool');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-web-'));

let base, context, page;
const chromiumPath = process.env.CHROMIUM || execSync('command -v chromium').toString().trim();
// Chromium's own autoplay policy, as a person's browser has it: sound only after a gesture.
const CHROMIUM_ARGS = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
                       '--disable-sync', '--no-first-run', '--autoplay-policy=document-user-activation-required'];

// A server for the site on a free port, until it is killed: its address.
function serve(command, args, log = 'inherit') {
  const server = spawn(command, args, { stdio: ['ignore', 'pipe', log] });
  const address = new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => {
      const m = /http:\/\/[\d.:]+\//.exec(String(d));
      if (m) resolve(m[0].replace('0.0.0.0', '127.0.0.1'));
    });
    server.on('exit', (code) => reject(new Error(command + ' ended: ' + code)));
  });
  return { server, address };
}
const SERVERS = [
  { name: 'our server', transport: 'shared memory',
    start: () => serve(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), site, '0']) },
  { name: 'python3 -m http.server', transport: 'messages',
    start: () => serve('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', site, '0'], 'ignore') },
];

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'zolk.wasm')), `no page at ${site}: run scripts/web.sh --build`);
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: chromiumPath, headless: true, args: CHROMIUM_ARGS });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
});

after(async () => {
  await context?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage() {
  await page.goto(base);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
}

// The tests of one server: those that tell the transports apart run on each.
function onEachServer(body) {
  for (const s of SERVERS) {
    describe(`${s.name} (${s.transport})`, () => {
      let running;
      before(async () => {
        running = s.start();
        base = await running.address;
      });
      after(() => running.server.kill());
      test('the page names its transport', async () => {
        await openPage();
        assert.equal(await page.evaluate(() => window.zolk.transport), s.transport);
        assert.equal(await page.textContent('#transport'), s.transport);
      });
      body(s);
    });
  }
}

// `zolktool run` on DIR: exit code and the hashes as it writes them.
function nativeRun(dir, { maxRetraces, keys } = {}) {
  const hashes = path.join(work, 'hashes.txt');
  const args = ['run', '--hashes', hashes];
  if (maxRetraces) args.push('--max-retraces', String(maxRetraces));
  if (keys) { fs.writeFileSync(path.join(work, 'keys.txt'), keys); args.push('--keys', path.join(work, 'keys.txt')); }
  let exitCode = 0;
  try { execFileSync(zolktool, [...args, dir], { stdio: ['ignore', 'ignore', 'ignore'] }); } catch (e) { exitCode = e.status; }
  const list = fs.readFileSync(hashes, 'utf8').split('\n');
  list.pop();
  return { exit_code: exitCode, retraces: list.length, hashes: list };
}

// A folder's files as the page's run takes them: relative path -> bytes.
function filesOf(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir, { recursive: true })) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isFile()) files[name.split(path.sep).join('/')] = [...fs.readFileSync(full)];
  }
  return files;
}
function runInPage(files, options) {
  return page.evaluate(([files, options]) => {
    const bytes = files && Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Uint8Array.from(v)]));
    return window.zolk.run({ ...options, files: bytes || undefined });
  }, [files, options]);
}

// Run in the page: how many of the picture's pixels are not (nearly) black. (Read through a
// canvas of its own: the run's worker may hold the picture's.)
function litPixels() {
  const c = document.getElementById('canvas'), copy = document.createElement('canvas');
  copy.width = c.width;
  copy.height = c.height;
  copy.getContext('2d').drawImage(c, 0, 0);
  const d = copy.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] > 60;
  return n;
}

// A set the page has never seen: loose files, no pack, the music off, and the first animation
// played backwards.
function unseenSet() {
  const dir = path.join(work, 'unseen');
  if (fs.existsSync(dir)) return dir;
  execFileSync(zolktool, ['demo', dir], { stdio: 'ignore' });
  fs.rmSync(path.join(dir, 'zolkdata.PC'));
  execFileSync(zolktool, ['vars', 'write', path.join(dir, 'ZOLKVAR.DAT'), 'SB_IO=0x220', 'SB_INT=7', 'MUSIK=0']);
  const frames = path.join(work, 'frames');
  const ani = path.join(dir, 'introgra/v2intro1.ani');
  execFileSync(zolktool, ['ani', 'unpack', ani, frames], { stdio: 'ignore' });
  const pngs = fs.readdirSync(frames).filter((f) => f.endsWith('.png')).sort().reverse();
  execFileSync(zolktool, ['ani', 'build', ani, ...pngs.map((f) => path.join(frames, f))], { stdio: 'ignore' });
  return dir;
}

onEachServer((s) => {
  test('a virtual run of the demo gives zolktool run\'s hashes for 3000 retraces', async () => {
    await openPage();
    const demo = path.join(work, 'demo');
    fs.mkdirSync(demo, { recursive: true });
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) fs.copyFileSync(path.join(site, 'demo', f), path.join(demo, f));
    const web = await runInPage(null, { virtual: true, until: 3000 });
    const native = nativeRun(demo, { maxRetraces: 3000 });
    assert.equal(web.exit_code, 124);
    assert.equal(web.retraces, 3000);
    assert.deepEqual(web.hashes, native.hashes);
  });

  test('own files through zolk.run match zolktool run: exit code, retraces, every hash, with and without keys', async () => {
    await openPage();
    const dir = unseenSet();
    const files = filesOf(dir);
    for (const keys of ['', '150 key Space\n400 key Down\n420 key Enter\n']) {
      const web = await runInPage(files, { virtual: true, keys });
      const native = nativeRun(dir, { keys });
      assert.equal(web.exit_code, native.exit_code, `exit code, keys ${JSON.stringify(keys)}`);
      assert.equal(web.retraces, native.retraces);
      assert.deepEqual(web.hashes, native.hashes);
    }
  });

  test('real time: the intro within a second of the click, with sound; keys reach the title and the credits; the page keeps its own keys', async () => {
    await openPage();
    await page.click('#start');
    const clicked = Date.now();
    await page.waitForFunction(() => window.zolk.retraces > 0, null, { timeout: 1000 });
    await page.waitForFunction(`(${litPixels})() > 1000`, null, { timeout: 1000, polling: 20 });
    assert.ok(Date.now() - clicked < 1500);
    const heard = await page.evaluate(() => window.zolk.audioFrames);
    await page.waitForTimeout(1000);
    const played = await page.evaluate(() => window.zolk.audioFrames) - heard;
    assert.ok(played > 30000 && played < 60000, `the output took ${played} frames in a second`);

    // A run of its own, keys typed at the page while it plays: the same pictures, frame for frame,
    // as zolktool run with the keys at the retraces where the page's run first differs.
    const done = page.evaluate(() => window.zolk.run({ until: 800 }));
    await page.waitForFunction(() => window.zolk.retraces >= 120);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.zolk.retraces >= 300);
    // The page's own keys reach nothing: F12 saves the picture, Pause holds the run until a key
    // (not passed on either) resumes it.
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F12')]);
    assert.match(download.suggestedFilename(), /^zolk\d{4}\.png$/);
    const png = fs.readFileSync(await download.path());
    assert.deepEqual([...png.subarray(1, 4)], [...Buffer.from('PNG')]);
    await page.keyboard.press('Pause');
    // Over messages the page learns the count at most four times a second and when the run
    // sleeps paused: read it once that has come.
    await page.waitForTimeout(300);
    const held = await page.evaluate(() => window.zolk.retraces);
    await page.waitForTimeout(400);
    assert.ok(await page.evaluate(() => window.zolk.retraces) - held <= 1, 'the run went on while paused');
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.zolk.retraces >= 450);
    await page.keyboard.press('Escape');
    const web = await done;
    assert.equal(web.retraces, 800);
    const demo = path.join(work, 'demo-rt');
    fs.mkdirSync(demo, { recursive: true });
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) fs.copyFileSync(path.join(site, 'demo', f), path.join(demo, f));
    const differs = (a, b) => a.hashes.findIndex((h, i) => h !== b.hashes[i]);
    const plain = nativeRun(demo, { maxRetraces: 800 });
    const atSpace = differs(web, plain);
    assert.ok(atSpace > 100, 'the key changed the pictures');
    let match = null;
    for (let k = atSpace - 4; k <= atSpace + 1 && !match; ++k) {
      const titled = nativeRun(demo, { maxRetraces: 800, keys: `${k} key Space\n` });
      const atEsc = differs(web, titled);
      if (atEsc < atSpace) continue;
      if (atEsc === -1) { match = titled; break; }
      for (let j = atEsc - 4; j <= atEsc + 1 && !match; ++j) {
        const run = nativeRun(demo, { maxRetraces: 800, keys: `${k} key Space\n${j} key Esc\n` });
        if (differs(web, run) === -1) match = run;
      }
    }
    assert.ok(match, 'no zolktool run with Space and Esc gives the page\'s pictures');
    const title = new Set(match.hashes.slice(atSpace + 50, atSpace + 100));
    assert.ok(!title.has(match.hashes[799]), 'Esc left the title screen');
  });

  // The title screen's buttons: the middle one (x 149-228, y 136-163 of 320 x 200) starts the
  // second showcase, whose first step fades the title out.
  test('a press and release with no pause over a button starts it, 10 times of 10', { skip: s.transport !== 'messages' && 'once is enough: on messages' }, async () => {
    await openPage();
    await page.click('#start');
    const box = await page.locator('#canvas').boundingBox();
    const at = { x: box.x + box.width * 188 / 320, y: box.y + box.height * 150 / 200 };
    // One run: a key during the showcase brings the title back for the next click.
    page.evaluate(() => window.zolk.run()).catch(() => {});
    await page.waitForFunction(() => window.zolk.retraces >= 10);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.zolk.retraces >= 300);
    await page.mouse.move(at.x, at.y);
    await page.waitForTimeout(100);
    const lit = await page.evaluate(litPixels);
    for (let i = 0; i < 10; ++i) {
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForFunction(`(${litPixels})() < ${lit} / 2`, null, { timeout: 3000, polling: 20 })
        .catch(() => assert.fail(`click ${i + 1}: the title did not fade out`));
      for (let back = false; !back;) {
        await page.keyboard.press('Space');
        back = await page.waitForFunction(`(${litPixels})() > ${lit} * 0.9`, null, { timeout: 1500, polling: 20 })
          .then(() => true, () => false);
      }
      await page.waitForTimeout(100);
    }
  });

  test('touch: a tap in the intro skips it, a tap on a button starts it, the on-screen keys show', { skip: s.transport !== 'shared memory' && 'once is enough: on shared memory' }, async () => {
    const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: CHROMIUM_ARGS });
    try {
      const touch = await (await browser.newContext({ hasTouch: true, viewport: { width: 800, height: 450 } })).newPage();
      await touch.goto(base);
      await touch.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
      await touch.tap('#start');
      assert.ok(await touch.isVisible('#touch-keys'), 'the on-screen keys show on a touch device');
      const box = await touch.locator('#canvas').boundingBox();
      const done = touch.evaluate(() => window.zolk.run({ until: 400 }));
      await touch.waitForFunction(() => window.zolk.retraces >= 60);
      await touch.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 4);
      const web = await done;
      const demo = path.join(work, 'demo-touch');
      fs.mkdirSync(demo, { recursive: true });
      for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) fs.copyFileSync(path.join(site, 'demo', f), path.join(demo, f));
      const plain = nativeRun(demo, { maxRetraces: 400 });
      // The intro looks at the keys first at its first scene's end: a key at 60 skips from there.
      const keyed = nativeRun(demo, { maxRetraces: 400, keys: '60 key Space\n' });
      const differs = (a) => a.hashes.findIndex((h, i) => h !== plain.hashes[i]);
      assert.ok(differs(keyed) > 60, 'a key skips the intro');
      assert.equal(differs(web), differs(keyed), 'the tap skipped the intro as the key does');

      touch.evaluate(() => window.zolk.run()).catch(() => {});
      await touch.waitForFunction(() => window.zolk.retraces >= 10);
      await touch.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 4);
      await touch.waitForFunction(() => window.zolk.retraces >= 300);
      const lit = await touch.evaluate(litPixels);
      await touch.touchscreen.tap(box.x + box.width * 188 / 320, box.y + box.height * 150 / 200);
      await touch.waitForFunction(`(${litPixels})() < ${lit} / 2`, null, { timeout: 3000, polling: 20 });
    } finally {
      await browser.close();
    }
  });
});

describe('our server, the rest', () => {
  let running;
  before(async () => {
    running = SERVERS[0].start();
    base = await running.address;
  });
  after(() => running.server.kill());

  test('where the run cannot be handed a canvas, the page draws its pictures', async () => {
    const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: CHROMIUM_ARGS });
    try {
      const old = await (await browser.newContext()).newPage();
      await old.addInitScript(() => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; });
      await old.goto(base);
      await old.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
      await old.click('#start');
      await old.waitForFunction(`(${litPixels})() > 1000`, null, { timeout: 2000, polling: 20 });
      assert.equal(await old.evaluate(() => document.getElementById('canvas').getContext('2d') !== null), true,
                   'the page\'s own canvas');
    } finally {
      await browser.close();
    }
  });

  test('a damaged set through the folder control ends with its message and exit code 3', async () => {
    await openPage();
    const dir = path.join(work, 'damaged');
    execFileSync(zolktool, ['demo', dir], { stdio: 'ignore' });
    fs.rmSync(path.join(dir, 'zolkdata.PC'));
    fs.rmSync(path.join(dir, 'introgra/v2intro1.ani'));
    await page.setInputFiles('#folder', dir);
    // The message stays up until a key is pressed, as in the window, and the status says why.
    await page.waitForFunction(() => /^The program stopped: press a key to end/.test(document.getElementById('status').textContent));
    assert.match(await page.textContent('#status'), /press a key to end\. The file introgra\/v2intro1\.ani is missing: /);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /exit code/.test(document.getElementById('status').textContent), null, { timeout: 20000 });
    assert.match(await page.textContent('#status'), /^The program ended with exit code 3\. The file introgra\/v2intro1\.ani is missing: /);
    assert.ok(await page.isVisible('#again'), 'Play again is offered');
    assert.match(await page.textContent('#text-screen'), /introgra\/v2intro1\.ani: Datei nicht gefunden/);
    // The screen it ended on stays, on the page's canvas once the run's worker is gone.
    await page.waitForFunction(`(${litPixels})() > 500`, null, { timeout: 2000, polling: 50 });
    await page.screenshot({ path: path.join(work, 'damaged.png') });
  });

  test('every run settles, with the reason on the status line: files too large or malformed, a deep path', async () => {
    await openPage();
    const outcome = (options) => page.evaluate((options) => {
      const make = { big: () => ({ 'ZOLKVAR.DAT': new Uint8Array(300 << 20) }), text: () => 'ZOLKVAR.DAT',
                     both: () => ({ 'songs': new Uint8Array(4), 'songs/a.cmf': new Uint8Array(4) }) };
      return window.zolk.run({ virtual: true, until: 10, files: make[options]() })
        .then(() => 'resolved', (e) => e.message);
    }, options);
    assert.match(await outcome('big'), /^ZOLKVAR\.DAT is too large \(300 MB; a file may have up to 256 MB\)$/);
    assert.match(await page.textContent('#status'), /^The run failed: ZOLKVAR\.DAT is too large/);
    assert.match(await outcome('text'), /files must be an object/);
    assert.match(await outcome('both'), /songs is both a file and a folder/);
    assert.match(await page.textContent('#status'), /^The run failed: songs is both/);
    // A file 4000 folders deep beside the demo's: the run starts as soon as without it.
    const files = {};
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) files[f] = [...fs.readFileSync(path.join(site, 'demo', f))];
    files['deep/'.repeat(4000) + 'f'] = [1];
    const deep = await runInPage(files, { virtual: true, until: 100 });
    const plain = await runInPage(null, { virtual: true, until: 100 });
    assert.deepEqual(deep, plain);
  });

  test('after one visit, a reload with the network off plays the demo', async () => {
    await openPage();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    try {
      await page.reload();
      await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
      await page.click('#start');
      await page.waitForFunction(() => window.zolk.retraces > 70);
      assert.ok(await page.evaluate(litPixels) > 1000, 'the intro is on the screen');
    } finally {
      await context.setOffline(false);
    }
  });

  test('zolk.html opened from disk plays the demo and gives zolktool run\'s hashes', async () => {
    const single = path.join(site, '..', 'zolk.html');
    // Small enough to mail or to put anywhere: at most 400 KiB.
    assert.ok(fs.statSync(single).size <= 400 * 1024, `zolk.html has ${fs.statSync(single).size} bytes`);
    await page.goto('file://' + single);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
    assert.equal(await page.evaluate(() => window.zolk.transport), 'messages');
    const demo = path.join(work, 'demo');
    fs.mkdirSync(demo, { recursive: true });
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) fs.copyFileSync(path.join(site, 'demo', f), path.join(demo, f));
    await page.click('#start');
    await page.waitForFunction(`(${litPixels})() > 1000`, null, { timeout: 3000, polling: 20 });
    await page.waitForFunction(() => window.zolk.audioFrames > 0, null, { timeout: 3000 });
    const web = await runInPage(null, { virtual: true, until: 1500 });
    assert.deepEqual(web.hashes, nativeRun(demo, { maxRetraces: 1500 }).hashes);
  });

  test('site/index.html opened from disk says to open zolk.html', async () => {
    await page.goto('file://' + path.join(site, 'index.html'));
    await page.waitForFunction(() => /open zolk\.html instead/.test(document.getElementById('status').textContent));
  });

  test('a division by zero inside the program ends with its message and exit code 10 in WebAssembly', () => {
    const check = process.env.ZOLK_WEB_DIVIDE_CHECK || path.join(repo, 'build-web/wasm/src/zolk_web_divide_check.js');
    const out = execFileSync(process.execPath, [check]).toString();
    assert.equal(out, 'exit 10\nDivision durch 0 bei 0000:0000\n');
  });

  test('single files dropped on the page are played as the game directory', async () => {
    await openPage();
    const files = {};
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) files[f] = [...fs.readFileSync(path.join(site, 'demo', f))];
    await page.evaluate((files) => {
      const dropped = new DataTransfer();
      for (const [name, bytes] of Object.entries(files)) dropped.items.add(new File([Uint8Array.from(bytes)], name));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction(() => window.zolk.retraces > 70);
    assert.equal(await page.textContent('#status'), 'Playing your files (2).');
    assert.ok(await page.evaluate(litPixels) > 1000, 'the intro is on the screen');
  });
});

// The timeline: a link to a moment opens the page paused there on the frame a native run shows
// at that retrace; a step back and forward again shows the same frame; the bar marks the
// program's scenes and seeks where it is clicked; "Copy link to this moment" names the moment.
onEachServer(() => {
  test('#r=N opens paused at N with zolktool run\'s frame; steps, the scene bar and the link', async () => {
    const demo = path.join(work, 'demo-timeline');
    fs.mkdirSync(demo, { recursive: true });
    for (const f of ['ZOLKVAR.DAT', 'zolkdata.PC']) fs.copyFileSync(path.join(site, 'demo', f), path.join(demo, f));
    const native = nativeRun(demo);
    const summary = path.join(work, 'timeline.json');
    execFileSync(zolktool, ['run', '--summary', summary, demo], { stdio: 'ignore' });
    const scenes = JSON.parse(fs.readFileSync(summary, 'utf8')).scenes;
    // A retrace in the intro whose frame differs from the one before it.
    let n = 901;
    while (native.hashes[n - 1] === native.hashes[n - 2]) ++n;
    const at = (retrace) => page.waitForFunction((r) => window.zolk.moment && window.zolk.moment.retrace === r, retrace);
    const hash = () => page.evaluate(() => window.zolk.moment.hash);

    await page.goto(base + '#r=' + n);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
    await page.click('#start');
    await at(n);
    assert.equal(await hash(), native.hashes[n - 1]);
    assert.ok(await page.evaluate(() => window.zolk.paused), 'a link opens paused');
    // The overlay: the retrace, its time and the scene it is in.
    await page.click('#overlay-toggle');
    await page.waitForFunction(() => !document.getElementById('overlay').hidden);
    const shown = await page.textContent('#overlay-lines');
    assert.match(shown, new RegExp('^retrace ' + n + '  ' + (await page.evaluate(() => window.zolk.moment.seconds)) + ' s\n'));
    assert.ok(shown.includes('\n' + [...scenes].reverse().find((s) => s.retrace <= n).name + '\n'), shown);
    await page.keyboard.press('Comma');
    await at(n - 1);
    assert.equal(await hash(), native.hashes[n - 2]);
    await page.keyboard.press('Period');
    await at(n);
    assert.equal(await hash(), native.hashes[n - 1]);
    // The canvas shows that frame's pixels as zolktool run's screenshot has them: the pictures
    // since the first came as bands of changed rows.
    const shot = path.join(work, 'timeline.png');
    try {
      execFileSync(zolktool, ['run', '--max-retraces', String(n + 1), '--shot', n + ':' + shot, demo], { stdio: 'ignore' });
    } catch (e) {
      if (e.status !== 124) throw e;  // --max-retraces ended it
    }
    // The picture reaches the canvas from the run's worker on its own way: the check waits for it.
    await page.evaluate(async (png) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + png;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width;
      c.height = image.height;
      c.getContext('2d').drawImage(image, 0, 0);
      window.wantedPixels = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    }, fs.readFileSync(shot).toString('base64'));
    const differingBytes = () => {
      const want = window.wantedPixels, shown = document.getElementById('canvas');
      if (shown.width !== want.width || shown.height !== want.height) return 'size ' + shown.width + ' x ' + shown.height;
      const copy = document.createElement('canvas');
      copy.width = want.width;
      copy.height = want.height;
      copy.getContext('2d').drawImage(shown, 0, 0);
      const have = copy.getContext('2d').getImageData(0, 0, want.width, want.height).data;
      let count = 0;
      for (let i = 0; i < want.data.length; ++i) count += want.data[i] !== have[i];
      return count;
    };
    const differing = await page.waitForFunction(`(${differingBytes})() === 0`, null, { timeout: 2000, polling: 50 })
      .then(() => 0, () => page.evaluate(`(${differingBytes})()`));
    assert.equal(differing, 0, 'bytes of the canvas that differ from the screenshot');
    await page.keyboard.press('Shift+Period');
    const next = scenes.find((s) => s.retrace > n).retrace;
    await at(next);
    assert.equal(await hash(), native.hashes[next - 1]);

    await page.waitForFunction((count) => window.zolk.scenes.length === count, scenes.length);
    assert.deepEqual(await page.evaluate(() => window.zolk.scenes), scenes);
    const box = await page.locator('#timeline-track').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const middle = Math.round(native.retraces / 2);
    await page.waitForFunction((m) => window.zolk.moment && Math.abs(window.zolk.moment.retrace - m) < 10, middle);
    const there = await page.evaluate(() => window.zolk.moment);
    assert.equal(there.hash, native.hashes[there.retrace - 1]);
    await page.click('#copy-link');
    const link = await page.evaluate(() => location.hash);
    assert.equal(link, '#t=' + there.seconds);
    // The link names the same retrace again: opened, it shows the same frame.
    await page.goto('about:blank');
    await page.goto(base + link);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
    await page.click('#start');
    await at(there.retrace);
    assert.equal(await hash(), there.hash);
  });
});

// Over messages the worker sleeps by unwinding its stack (Asyncify) through only the functions
// zolk.wasm is built to unwind (src/host/web/CMakeLists.txt). Its checked build traps when a
// sleep would unwind through any other: real-time runs with keys, a click, a pause, a seek back
// and the wait on the program's message play through it without a trap.
describe('the checked Asyncify build over messages', () => {
  let running;
  before(async () => {
    const built = process.env.ZOLK_WEB_ASYNCIFY_CHECK || path.join(repo, 'build-web/wasm/asyncify-check');
    const checked = path.join(work, 'checked-site');
    fs.cpSync(site, checked, { recursive: true });
    for (const f of ['zolk.js', 'zolk.wasm']) fs.copyFileSync(path.join(built, f), path.join(checked, f));
    running = serve('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', checked, '0'], 'ignore');
    base = await running.address;
  });
  after(() => running.server.kill());

  test('every sleep unwinds through instrumented code only', async () => {
    await openPage();
    assert.equal(await page.evaluate(() => window.zolk.transport), 'messages');
    // Until the run reaches `n` retraces, or fails (a trap).
    const playTo = async (n) => {
      await page.waitForFunction((n) => window.zolk.retraces >= n || /failed/.test(document.getElementById('status').textContent), n);
      assert.doesNotMatch(await page.textContent('#status'), /failed/);
    };
    await page.click('#start');
    await playTo(100);
    await page.keyboard.press('Space');
    await playTo(400);
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + box.width * 188 / 320, box.y + box.height * 150 / 200);
    await page.mouse.down();
    await page.mouse.up();
    await playTo(500);
    await page.keyboard.press('Pause');
    await page.waitForTimeout(300);
    await page.keyboard.press('x');
    await page.evaluate(() => window.zolk.seek(200));
    await page.waitForFunction(() => window.zolk.moment && window.zolk.moment.retrace === 200);
    await playTo(300);
    // A set without its first animation: the program's message waits for a key.
    const dir = path.join(work, 'checked-damaged');
    execFileSync(zolktool, ['demo', dir], { stdio: 'ignore' });
    fs.rmSync(path.join(dir, 'zolkdata.PC'));
    fs.rmSync(path.join(dir, 'introgra/v2intro1.ani'));
    const ended = runInPage(filesOf(dir), {});
    await page.waitForFunction(() => /^The program stopped: press a key to end/.test(document.getElementById('status').textContent));
    await page.keyboard.press('Enter');
    assert.equal((await ended).exit_code, 3);
  });
});
