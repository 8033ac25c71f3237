// Figures of the web page, measured in Debian's chromium (headless): time from loading the
// page to the first picture, a virtual run's speed as a multiple of real time, and the CPU the
// browser's processes take while the intro plays in real time (from /proc, all of chromium's
// processes together, as a share of one core).
//   node tests/web/figures.mjs [SITE_DIR]   (default build-web/site)
import { spawn, execSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.argv[2] || path.join(repo, 'build-web/site');
const kRetraceMs = 14.268;

const server = spawn(process.execPath, [path.join(repo, 'src/host/web/serve.mjs'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve) => server.stdout.on('data', (d) => {
  const m = /http:\/\/[\d.:]+\//.exec(String(d));
  if (m) resolve(m[0]);
}));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zolk-figures-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: execSync('command -v chromium').toString().trim(), headless: true,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const page = context.pages()[0] || await context.newPage();

// Load to first picture: navigation start to 'Ready.' (module compiled, demo fetched), then
// the click to the first picture on the canvas.
const loads = [];
for (let i = 0; i < 5; ++i) {
  await page.goto(base);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  const ready = await page.evaluate(() => performance.now());
  await page.click('#start');
  const clicked = await page.evaluate(() => performance.now());
  await page.waitForFunction(() => performance.getEntriesByName('zolk-first-picture').length > 0);
  const first = await page.evaluate(() => performance.getEntriesByName('zolk-first-picture')[0].startTime);
  loads.push({ ready, toFirst: first - clicked, total: first });
}
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`load to ready: ${median(loads.map((l) => l.ready)).toFixed(0)} ms; click to first picture: ` +
            `${median(loads.map((l) => l.toFirst)).toFixed(0)} ms (medians of ${loads.length})`);

// CPU while the intro plays in real time: the first 10 s after the start click.
function chromiumTicks() {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes(profile)) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch { /* gone */ }
  }
  return ticks;
}
await page.goto(base);
await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
await page.click('#start');
await page.waitForTimeout(500);
const hz = Number(execSync('getconf CLK_TCK'));
const t0 = Date.now(), c0 = chromiumTicks();
await page.waitForTimeout(10000);
const share = (chromiumTicks() - c0) / hz / ((Date.now() - t0) / 1000);
const audio = await page.evaluate(() => window.zolk.audioFrames);
console.log(`CPU while the intro plays: ${(share * 100).toFixed(1)} % of one core (all chromium processes); ` +
            `audio frames played: ${audio}`);

// Virtual speed: the whole demo, virtual time over wall time, worker start included.
const speeds = [];
for (let i = 0; i < 5; ++i) {
  const r = await page.evaluate(async () => {
    const t = performance.now();
    const result = await window.zolk.run({ virtual: true });
    return { ms: performance.now() - t, retraces: result.retraces };
  });
  speeds.push({ ...r, multiple: r.retraces * kRetraceMs / r.ms });
}
const best = median(speeds.map((s) => s.multiple));
console.log(`virtual run of the demo: ${speeds[0].retraces} retraces (${(speeds[0].retraces * kRetraceMs / 1000).toFixed(1)} s) ` +
            `in ${median(speeds.map((s) => s.ms)).toFixed(0)} ms: ${best.toFixed(0)} x real time (median of ${speeds.length})`);

await context.close();
server.kill();
fs.rmSync(profile, { recursive: true, force: true });
