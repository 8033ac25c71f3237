// "Inspect files" in Debian's chromium, headless: window.zolk.inspect gives exactly what
// `zolktool inspect --json` gives on the same files (every file, every frame hash, every
// finding), for the demo and for a set the page has not seen; the panel lists the files with a
// damaged file's finding beside it.
//   ZOLK_WEB_SITE  the built site (default build-web/site)
//   ZOLKTOOL       the native zolktool (default build-web/native/src/zolktool)
import { test, before, after } from 'node:test';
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
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-inspect-'));

let server, context, page;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'zolk.wasm')), `no page at ${site}: run scripts/web.sh --build`);
  server = spawn(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), site, '0'],
                 { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => { const m = /http:\/\/[\d.:]+\//.exec(String(d)); if (m) resolve(m[0]); });
    server.on('exit', (code) => reject(new Error('the server ended: ' + code)));
  });
  const executablePath = process.env.CHROMIUM || execSync('command -v chromium').toString().trim();
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath, headless: true, args: ['--disable-gpu', '--no-first-run'] });
  page = context.pages()[0] || await context.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(base);
  await page.waitForFunction(() => window.zolk && typeof window.zolk.inspect === 'function');
});

after(async () => {
  await context?.close();
  server?.kill();
  fs.rmSync(work, { recursive: true, force: true });
});

function nativeInspect(dir) {
  return JSON.parse(execFileSync(zolktool, ['inspect', dir, '--json']).toString());
}
function filesOf(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir, { recursive: true })) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isFile()) files[name.split(path.sep).join('/')] = [...fs.readFileSync(full)];
  }
  return files;
}
function inspectInPage(files) {
  return page.evaluate((files) => window.zolk.inspect({
    files: files && Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Uint8Array.from(v)])) }), files);
}

test('the demo and an unseen set: window.zolk.inspect equals zolktool inspect --json', async () => {
  const demo = path.join(work, 'demo');
  fs.mkdirSync(demo);
  fs.copyFileSync(path.join(site, 'demo/ZOLKVAR.DAT'), path.join(demo, 'ZOLKVAR.DAT'));
  fs.copyFileSync(path.join(site, 'demo/zolkdata.PC'), path.join(demo, 'zolkdata.PC'));
  assert.deepEqual(await inspectInPage(null), nativeInspect(demo));

  // Unseen: the demo's loose files without the pack, one animation's frames swapped and the
  // title picture cut short.
  const unseen = path.join(work, 'unseen');
  execFileSync(zolktool, ['demo', unseen], { stdio: 'ignore' });
  fs.rmSync(path.join(unseen, 'zolkdata.PC'));
  const ani = path.join(unseen, 'introgra/v2intro2.ani');
  execFileSync(zolktool, ['ani', 'unpack', ani, path.join(work, 'frames')], { stdio: 'ignore' });
  const frames = fs.readdirSync(path.join(work, 'frames')).filter((n) => n.startsWith('frame_')).sort().reverse();
  execFileSync(zolktool, ['ani', 'build', ani, ...frames.map((n) => path.join(work, 'frames', n))], { stdio: 'ignore' });
  const pic = path.join(unseen, 'introgra/intropic.pic');
  fs.truncateSync(pic, 1000);
  const native = nativeInspect(unseen);
  const inPage = await inspectInPage(filesOf(unseen));
  assert.deepEqual(inPage, native);
  const picture = inPage.files.find((f) => f.path === 'introgra/intropic.pic');
  assert.ok(picture.findings.some((f) => f.level === 'error'), JSON.stringify(picture));
  assert.ok(inPage.files.find((f) => f.path === 'introgra/v2intro2.ani').images.length >= 28);
});

test('"Inspect files" lists every file, and a damaged file with check\'s error beside it', async () => {
  const damaged = path.join(work, 'damaged');
  execFileSync(zolktool, ['demo', damaged], { stdio: 'ignore' });
  fs.rmSync(path.join(damaged, 'zolkdata.PC'));
  fs.truncateSync(path.join(damaged, 'introgra/intropic.pic'), 1000);
  await page.click('#inspect-demo');
  await page.waitForFunction(() => document.getElementById('inspect-title').textContent === 'the demo');
  assert.equal(await page.locator('#inspect-list > li').count(), 15);
  // An animation's frame opens on its screen, with the slider and the cycling entries marked.
  await page.click('#inspect-list > li[data-path="introgra/v2intro1.ani"] button.image >> nth=4');
  await page.waitForFunction(() => document.querySelectorAll('#inspect-palette .entry').length === 256);
  assert.match(await page.locator('#inspect-view-title').textContent(), /v2intro1\.ani, frame 5 .*frame hash [0-9a-f]{16}/);
  assert.equal(await page.locator('#inspect-palette .entry.marked').count(), 9);
  assert.equal(await page.locator('#inspect-frame').isVisible(), true);
  const lit = await page.evaluate(() => {
    const d = document.getElementById('inspect-canvas').getContext('2d').getImageData(0, 32, 320, 112).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) n += d[i] + d[i + 1] + d[i + 2] > 0;
    return n;
  });
  assert.ok(lit > 1000, `only ${lit} pixels lit`);
  // The song saved as MIDI: the file song export writes.
  const download = page.waitForEvent('download');
  await page.click('#inspect-list > li[data-path="songs/v2intro.cmf"] button.export');
  const saved = path.join(work, 'saved.mid');
  await (await download).saveAs(saved);
  const exported = path.join(work, 'exported.mid');
  const demoDir = path.join(work, 'demo-loose');
  execFileSync(zolktool, ['demo', demoDir], { stdio: 'ignore' });
  execFileSync(zolktool, ['song', 'export', path.join(demoDir, 'songs/v2intro.cmf'), exported], { stdio: 'ignore' });
  assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(exported));
  await page.setInputFiles('#inspect-folder', damaged);
  await page.waitForFunction(() => document.getElementById('inspect-title').textContent === 'your files');
  const row = page.locator('#inspect-list > li[data-path="introgra/intropic.pic"]');
  assert.match(await row.locator('.finding.error').first().textContent(), /error: .*Datei fehlerhaft|error: /);
  assert.equal(await page.locator('#inspect-list > li.loose').count(), 15);
});

test('the song plays through the FM core with its notes per voice, the speech plays, both save as WAV, a sheet lists its offsets', async () => {
  const demo = path.join(work, 'demo-sound');
  execFileSync(zolktool, ['demo', demo], { stdio: 'ignore' });
  await page.click('#inspect-demo');
  await page.waitForFunction(() => document.getElementById('inspect-title').textContent === 'the demo');
  const playedPast = (item, frames) => page.waitForFunction(([item, frames]) => {
    const p = window.zolk.inspectPlayback;
    return p.path === item && p.playing && p.frames >= frames;
  }, [item, frames], { timeout: 60000 });
  const saveWav = async (name) => {
    const download = page.waitForEvent('download');
    await page.click('#inspect-wav');
    const saved = path.join(work, name);
    await (await download).saveAs(saved);
    return fs.readFileSync(saved);
  };

  // The song: the page's audio output plays its frames (half a second of them, and sound reaches
  // the output), its piano roll holds every note zolktool song render heard, and its WAV is the
  // one song render writes.
  await page.click('#inspect-list > li[data-path="songs/v2intro.cmf"] button.listen');
  await playedPast('songs/v2intro.cmf', 22050);
  await page.waitForFunction(() => window.zolk.inspectPlayback.peak > 0.01);
  const rendered = path.join(work, 'song.wav');
  const report = execFileSync(zolktool, ['song', 'render', path.join(demo, 'songs/v2intro.cmf'), rendered]).toString();
  const notes = Number(/, (\d+) notes\n/.exec(report)[1]);
  assert.ok(notes > 100, report);
  const roll = page.locator('#inspect-roll');
  assert.equal(Number(await roll.getAttribute('data-notes')), notes);
  assert.equal(await roll.getAttribute('data-lanes'), [...report.matchAll(/^ {2}(\S+(?: \S+)?) +\d+ notes$/gm)].map((m) => m[1]).join(', '));
  assert.deepEqual(await saveWav('page-song.wav'), fs.readFileSync(rendered));

  // The speech: played, and saved as the WAV zolktool voice decode writes.
  await page.click('#inspect-list > li[data-path="samples/intro.voc"] button.listen');
  await playedPast('samples/intro.voc', 5000);
  await page.waitForFunction(() => window.zolk.inspectPlayback.peak > 0.01);
  const decoded = path.join(work, 'speech.wav');
  execFileSync(zolktool, ['voice', 'decode', path.join(demo, 'samples/intro.voc'), decoded], { stdio: 'ignore' });
  assert.deepEqual(await saveWav('page-speech.wav'), fs.readFileSync(decoded));
  await page.waitForFunction(() => window.zolk.inspectPlayback.ended, null, { timeout: 30000 });

  // A sheet's images with their offsets: zolktool's, and what the sheet's table says.
  const sheet = 'introgra/introtxt.gra';
  const native = nativeInspect(demo).files.find((f) => f.path === sheet).images;
  const shown = await page.locator(`#inspect-list > li[data-path="${sheet}"] button.image`).evaluateAll(
    (buttons) => buttons.map((b) => ({ offset: Number(b.dataset.offset), text: b.textContent })));
  const table = fs.readFileSync(path.join(demo, sheet));
  assert.equal(shown.length, native.length);
  native.forEach((image, k) => {
    assert.equal(shown[k].offset, image.offset);
    assert.equal(image.offset, table.readUInt16LE(2 * image.index));
    assert.equal(shown[k].text, `${image.index}: ${image.width} x ${image.height} at byte ${image.offset}`);
  });
});

// The images of a GIF and their delays (hundredths of a second), walking every block to the
// trailer: throws unless the file is a whole GIF89a.
function gifImages(bytes) {
  assert.equal(bytes.subarray(0, 6).toString('latin1'), 'GIF89a');
  let at = 13 + (bytes[10] & 0x80 ? 3 << ((bytes[10] & 7) + 1) : 0);
  const subBlocks = () => { while (bytes[at]) at += bytes[at] + 1; at += 1; };
  const images = [];
  let delay = 0, loops = false;
  for (;;) {
    assert.ok(at < bytes.length, 'the GIF ends before its trailer');
    const block = bytes[at];
    if (block === 0x3B) break;
    if (block === 0x21) {
      const label = bytes[at + 1];
      if (label === 0xF9) delay = bytes.readUInt16LE(at + 4);
      if (label === 0xFF && bytes.subarray(at + 3, at + 14).toString('latin1') === 'NETSCAPE2.0') loops = true;
      at += 2;
      subBlocks();
    } else {
      assert.equal(block, 0x2C, `block ${block} at byte ${at}`);
      const flags = bytes[at + 9];
      at += 10 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0) + 1;  // descriptor, table, LZW code size
      subBlocks();
      images.push(delay);
    }
  }
  assert.equal(at, bytes.length - 1, 'bytes after the trailer');
  assert.ok(loops, 'no looping extension');
  return images;
}

test('an animation plays frame by frame at the intro\'s pacing, steps, and saves as an animated GIF of its frames', async () => {
  await page.click('#inspect-demo');
  await page.waitForFunction(() => document.getElementById('inspect-title').textContent === 'the demo');
  const item = 'introgra/v2intro1.ani';
  const listed = (await inspectInPage(null)).files.find((f) => f.path === item).images;
  await page.click(`#inspect-list > li[data-path="${item}"] button.image >> nth=0`);
  await page.waitForFunction(() => /6 retraces a frame/.test(document.getElementById('inspect-pace').textContent));
  const shown = () => page.evaluate(() => Number(document.getElementById('inspect-view').dataset.index));
  assert.equal(await shown(), 1);
  await page.click('#inspect-step');
  assert.equal(await shown(), 2);
  // Playing goes on by itself; a pause holds the frame.
  await page.click('#inspect-play');
  await page.waitForFunction(() => Number(document.getElementById('inspect-view').dataset.index) >= 5);
  await page.click('#inspect-play');
  const held = await shown();
  await page.waitForTimeout(300);
  assert.equal(await shown(), held);
  assert.match(await page.locator('#inspect-view-title').textContent(), new RegExp(`frame ${held} .*frame hash ${listed[held - 1].hash}`));

  const download = page.waitForEvent('download');
  await page.click('#inspect-gif');
  const saved = path.join(work, 'page.gif');
  await (await download).saveAs(saved);
  const delays = gifImages(fs.readFileSync(saved));
  // One image per frame (no two frames in a row are alike), each 6 retraces: 8 or 9 hundredths.
  assert.ok(listed.every((f, k) => k === 0 || f.hash !== listed[k - 1].hash));
  assert.equal(delays.length, listed.length);
  assert.equal(delays.reduce((a, b) => a + b, 0), Math.round(100 * 6 * listed.length * 1796 / 125875));
});
