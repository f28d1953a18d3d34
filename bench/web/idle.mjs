// What the page costs while nobody plays, in Debian's headless chromium:
//
//   node bench/web/idle.mjs [build/web/web] [seconds]
//
// the CPU time of the browser's whole process tree (every process the
// browser started, from /proc) over `seconds` (30 by default) with the
// page loaded and idle, its cursor blinking, against the same browser
// with an empty black page; each after 5 s to settle.  Prints both as a
// share of one core, and the difference, which should stay under 1 %.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const packages = process.env.VELDRAN_NODE_PACKAGES ||
  fileURLToPath(new URL('../../build/test/tests/web/', import.meta.url));
const require = createRequire(path.join(packages, 'package.json'));
const { chromium } = require('playwright-core');

const site = path.resolve(process.argv[2] || 'build/web/web');
const seconds = Number(process.argv[3] || 30);
const clock_ticks = 100;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname;
  if (name === '/empty.html') {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end('<!doctype html><title>empty</title><body style="background:#000">');
    return;
  }
  const file = path.join(site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// The user and system ticks of `pid` and every process below it.
function tree_ticks(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent))
        children.set(parent, []);
      children.get(parent).push({ pid: Number(entry), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // Gone between the listing and the read.
    }
  }
  let total = 0;
  const walk = (parent) => {
    for (const child of children.get(parent) || []) {
      total += child.ticks;
      walk(child.pid);
    }
  };
  const own = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = own.slice(own.lastIndexOf(')') + 2).split(' ');
  total += Number(fields[11]) + Number(fields[12]);
  walk(pid);
  return total;
}

async function idle_share(address) {
  const launched = await chromium.launchServer({
    executablePath: process.env.VELDRAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const browser = await chromium.connect(launched.wsEndpoint());
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(address);
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const pid = launched.process().pid;
    const before = tree_ticks(pid);
    const started = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const elapsed = Number(process.hrtime.bigint() - started) / 1e9;
    const share = (tree_ticks(pid) - before) / clock_ticks / elapsed;
    await browser.close();
    return share;
  } finally {
    await launched.close();
  }
}

const empty = await idle_share(`${url}empty.html`);
const page = await idle_share(url);
server.close();
const percent = (share) => `${(share * 100).toFixed(2)} %`;
console.log(`idle CPU over ${seconds} s, the browser's process tree, share of one core:`);
console.log(`  empty page   ${percent(empty)}`);
console.log(`  VELDRAN      ${percent(page)}`);
console.log(`  difference   ${percent(page - empty)} (goal: under 1 %)`);
