// Figures of the web page, measured in Debian's chromium: time from loading the page to the
// first picture, a virtual run's speed as a multiple of real time, the one-file page's size, and
// the CPU the browser's processes take while the intro plays in real time, against the same
// chromium playing, in a <video> element, the MP4 that `zolktool run --video` makes of the same
// sequence: in pairs in one run (the order turned each pair), headless and headed under Xvfb.
// CPU is user + system clock ticks of all of chromium's processes (/proc), as a share of one core.
//   node tests/web/figures.mjs [--pairs N] [--seconds S] [--cpu] [--threads] [SITE_DIR]
//     default 3 pairs of 20 s; --cpu: only the CPU against the video; --threads: each play's
//     threads that took at least 0.2 % of a core
//   ZOLKTOOL  the native zolktool (default build/src/zolktool)
import { spawn, execFileSync, execSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = args.splice(at, 2);
  return Number(value);
};
const pairs = option('--pairs', 3), seconds = option('--seconds', 20);
const flag = (name) => {
  const at = args.indexOf(name);
  if (at >= 0) args.splice(at, 1);
  return at >= 0;
};
const cpuOnly = flag('--cpu'), perThread = flag('--threads');
const site = args[0] || path.join(repo, 'build-web/site');
const zolktool = process.env.ZOLKTOOL || path.join(repo, 'build/src/zolktool');
const kRetraceMs = 14.268;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-figures-'));
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function serve(dir) {
  const server = spawn(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), dir, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = new Promise((resolve) => server.stdout.on('data', (d) => {
    const m = /http:\/\/[\d.:]+\//.exec(String(d));
    if (m) resolve(m[0]);
  }));
  return { server, address };
}

// The same sequence as a video: the demo's first seconds, recorded by zolktool run --video.
const videoSite = path.join(work, 'video');
fs.mkdirSync(videoSite);
try {
  execFileSync(zolktool, ['run', '--max-retraces', String(Math.ceil((seconds + 3) * 1000 / kRetraceMs)),
                          '--video', path.join(videoSite, 'intro.mp4'), path.join(site, 'demo')], { stdio: 'ignore' });
} catch (e) {
  if (e.status !== 124) throw e;  // 124: --max-retraces ended it, as asked
}
fs.writeFileSync(path.join(videoSite, 'index.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>the intro as a video</title>
<style>html, body { margin: 0; background: #111; } main { max-width: calc((100vh - 7rem) * 4 / 3); margin: 0 auto; padding: 0.5rem; }
video { width: 100%; aspect-ratio: 4 / 3; background: #000; display: block; }</style></head>
<body><main><video id="video" src="intro.mp4" preload="auto" playsinline></video>
<button id="start" type="button">Play</button></main>
<script>document.getElementById('start').onclick = () => document.getElementById('video').play();</script></body></html>
`);
const pageServer = serve(site), videoServer = serve(videoSite);
const [pageBase, videoBase] = await Promise.all([pageServer.address, videoServer.address]);

// User + system ticks of chromium's processes; with `threads`, also each thread's (by id, with
// its process type and name: "renderer Compositor").
const statTicks = (file) => {
  const stat = fs.readFileSync(file, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
};
function chromiumTicks(profile, threads = null) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes(profile)) continue;
      ticks += statTicks(`/proc/${pid}/stat`);
      if (!threads) continue;
      const type = (/--type=([\w-]+)/.exec(cmd) || [, 'browser'])[1] +
        ((/--utility-sub-type=[\w.]*\.(\w+)/.exec(cmd) || [, ''])[1].replace(/^./, (c) => ' ' + c));
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        const name = type + ' ' + fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        threads.set(tid, { name, ticks: statTicks(`/proc/${pid}/task/${tid}/stat`) });
      }
    } catch { /* gone */ }
  }
  return ticks;
}
// The threads (by name) that took at least 0.2 % of a core between the two counts; a thread that
// ended in between is left out.
function threadShares(before, after, s) {
  const byName = new Map();
  for (const [tid, { name, ticks }] of after) {
    byName.set(name, (byName.get(name) || 0) + ticks - (before.get(tid)?.ticks || 0));
  }
  return [...byName].map(([name, t]) => [name, t / hz / s])
    .filter(([, share]) => share >= 0.002).sort((a, b) => b[1] - a[1])
    .map(([name, share]) => `${name} ${(share * 100).toFixed(1)}`).join(', ');
}
const hz = Number(execSync('getconf CLK_TCK'));

async function launch(headless, env) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: execSync('command -v chromium').toString().trim(), headless, env,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--autoplay-policy=document-user-activation-required'],
  });
  return { context, profile, page: context.pages()[0] || await context.newPage() };
}

// CPU while one of the two plays: `seconds` after half a second of start.
async function playCpu(b, what) {
  const { page } = b;
  if (what === 'page') {
    await page.goto(pageBase);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  } else {
    await page.goto(videoBase);
    await page.waitForFunction(() => document.getElementById('video').readyState >= 3);
  }
  await page.click('#start');
  await page.waitForTimeout(500);
  const before = perThread ? new Map() : null, after = perThread ? new Map() : null;
  const t0 = Date.now(), c0 = chromiumTicks(b.profile, before);
  await page.waitForTimeout(seconds * 1000);
  const elapsed = (Date.now() - t0) / 1000;
  const share = (chromiumTicks(b.profile, after) - c0) / hz / elapsed;
  if (perThread) console.log(`    ${what}, per thread (% of a core): ${threadShares(before, after, elapsed)}`);
  const check = what === 'page' ? await page.evaluate(() => window.zolk.audioFrames)
    : await page.evaluate(() => document.getElementById('video').currentTime);
  await page.goto('about:blank');
  await page.waitForTimeout(500);
  return { share, check };
}

async function cpuPairs(label, headless, env) {
  const b = await launch(headless, env);
  const ratios = [], pageShares = [], videoShares = [];
  for (let i = 0; i < pairs; ++i) {
    const order = i % 2 ? ['video', 'page'] : ['page', 'video'];
    const r = {};
    for (const what of order) r[what] = await playCpu(b, what);
    pageShares.push(r.page.share);
    videoShares.push(r.video.share);
    ratios.push(r.page.share / r.video.share);
    console.log(`  ${label} pair ${i + 1}: page ${(r.page.share * 100).toFixed(1)} % (sound frames ${r.page.check}), ` +
                `video ${(r.video.share * 100).toFixed(1)} % (at ${r.video.check.toFixed(1)} s): ${ratios[i].toFixed(2)} x`);
  }
  console.log(`CPU while the intro plays, ${label}: page ${(median(pageShares) * 100).toFixed(1)} %, <video> ` +
              `${(median(videoShares) * 100).toFixed(1)} % of one core: ${median(ratios).toFixed(2)} x the video ` +
              `(medians of ${pairs} pairs of ${seconds} s; range ${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)})`);
  return b;
}

// The page's size, load time, a virtual run's speed and a minute of sound over messages.
if (!cpuOnly) await otherFigures();
async function otherFigures() {
  const single = path.join(site, '..', 'zolk.html');
  if (fs.existsSync(single)) console.log(`zolk.html: ${(fs.statSync(single).size / 1024).toFixed(0)} KiB`);

  // Load to first picture: navigation start to 'Ready.' (module compiled, demo fetched), then
  // the click to the first picture on the canvas.
  const headless = await launch(true);
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const { page } = headless;
    await page.goto(pageBase);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
    const ready = await page.evaluate(() => performance.now());
    await page.click('#start');
    const clicked = await page.evaluate(() => performance.now());
    await page.waitForFunction(() => performance.getEntriesByName('zolk-first-picture').length > 0);
    const first = await page.evaluate(() => performance.getEntriesByName('zolk-first-picture')[0].startTime);
    loads.push({ ready, toFirst: first - clicked });
  }
  console.log(`load to ready: ${median(loads.map((l) => l.ready)).toFixed(0)} ms; click to first picture: ` +
              `${median(loads.map((l) => l.toFirst)).toFixed(0)} ms (medians of ${loads.length})`);

  // Virtual speed: the whole demo, virtual time over wall time, worker start included.
  const speeds = [];
  for (let i = 0; i < 5; ++i) {
    const r = await headless.page.evaluate(async () => {
      const t = performance.now();
      const result = await window.zolk.run({ virtual: true });
      return { ms: performance.now() - t, retraces: result.retraces };
    });
    speeds.push({ ...r, multiple: r.retraces * kRetraceMs / r.ms });
  }
  console.log(`virtual run of the demo: ${speeds[0].retraces} retraces (${(speeds[0].retraces * kRetraceMs / 1000).toFixed(1)} s) ` +
              `in ${median(speeds.map((s) => s.ms)).toFixed(0)} ms: ${median(speeds.map((s) => s.multiple)).toFixed(0)} x real time (median of 5)`);
  await headless.context.close();

  // Sound over messages for a minute, served without isolation headers: the times the output
  // ran dry while playing.
  {
    const plain = spawn(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), '--plain', site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const plainBase = await new Promise((resolve) => plain.stdout.on('data', (d) => {
      const m = /http:\/\/[\d.:]+\//.exec(String(d));
      if (m) resolve(m[0]);
    }));
    const b = await launch(true);
    await b.page.goto(plainBase);
    await b.page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
    await b.page.click('#start');
    await b.page.waitForTimeout(60000);
    const [transport, frames, underruns] = await b.page.evaluate(() => [window.zolk.transport, window.zolk.audioFrames, window.zolk.audioUnderruns]);
    console.log(`sound for 60 s over ${transport}: ${frames} frames played, ${underruns} underruns`);
    await b.context.close();
    plain.kill();
  }
}

await (await cpuPairs('headless', true)).context.close();
let xvfb = null;
try {
  execSync('command -v Xvfb', { stdio: 'ignore' });
  const display = ':' + (90 + Math.floor(Math.random() * 100));
  xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await (await cpuPairs('headed (Xvfb)', false, { ...process.env, DISPLAY: display })).context.close();
} catch (e) {
  console.log('headed: not measured (' + e.message + ')');
} finally {
  xvfb?.kill();
}

pageServer.server.kill();
videoServer.server.kill();
fs.rmSync(work, { recursive: true, force: true });
