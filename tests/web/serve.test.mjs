// scripts/web.sh's port and its server (platform/web/serve.py): a port that
// is no port, or one in use, is one line and a status; the address is
// printed only once the server listens; every answer cross-origin isolated.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';

import { isolation, site } from './support.mjs';

const root = path.resolve(import.meta.dirname, '../..');
const server_script = path.join(root, 'platform/web/serve.py');

// web.sh from a copy of scripts/, so that a port let through by mistake
// fails at once on a tree with nothing to build, never builds this one.
function web_sh(...args) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'veldran-web-sh-'));
  try {
    fs.mkdirSync(path.join(copy, 'scripts'));
    for (const name of ['web.sh', 'packages.sh'])
      fs.copyFileSync(path.join(root, 'scripts', name), path.join(copy, 'scripts', name));
    return spawnSync('bash', [path.join(copy, 'scripts/web.sh'), ...args], { encoding: 'utf8', timeout: 60000 });
  } finally {
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

function lines(text) {
  return text.split('\n').filter((line) => line !== '');
}

// A port that nothing listens on as the test starts.
async function free_port() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

describe('web.sh --port', () => {
  for (const port of ['0', '08', '0080', '65536', '99999', '99999999999999999999', '-1', '', 'abc', '80x', ' 80', '1e3', '+80'])
    it(`refuses "${port}" in one line, status 2`, () => {
      const run = web_sh('--port', port);
      assert.equal(run.status, 2, run.stderr);
      assert.equal(run.stdout, '');
      assert.equal(lines(run.stderr).length, 1, run.stderr);
      assert.match(run.stderr, /--port needs a whole number from 1 to 65535/);
    });

  it('refuses --port with nothing after it', () => {
    const run = web_sh('--port');
    assert.equal(run.status, 2);
    assert.equal(lines(run.stderr).length, 1);
  });

  it('refuses a second --port in one line, status 2, rather than taking the last', () => {
    const run = web_sh('--port', '18202', '--port', '18203');
    assert.equal(run.status, 2, run.stderr);
    assert.equal(run.stdout, '');
    assert.deepEqual(lines(run.stderr), ['web.sh: --port given twice (18202, then 18203); give it once']);
  });
});

// The server on a free port for the time of body(url, its first line),
// then Ctrl+C: it must end with status 0 and no traceback.
async function with_server(body) {
  const port = await free_port();
  const child = spawn('python3', [server_script, String(port), site], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const first_line = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (chunk) => {
        out += chunk;
        if (out.includes('\n'))
          resolve(out.split('\n')[0]);
      });
      child.on('exit', () => reject(new Error(`the server ended: ${stderr}`)));
    });
    await body(`http://127.0.0.1:${port}/`, first_line);
  } finally {
    child.kill('SIGINT');
  }
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.doesNotMatch(stderr, /Traceback/);
}

describe('the page\'s server', () => {
  it('says in one line that a port is in use, naming it and --port, status 1', async () => {
    const taken = net.createServer();
    await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
    const { port } = taken.address();
    try {
      const run = spawnSync('python3', [server_script, String(port), site], { encoding: 'utf8', timeout: 30000 });
      assert.equal(run.status, 1);
      assert.equal(run.stdout, '', 'no address printed');
      assert.deepEqual(lines(run.stderr), [`web.sh: port ${port} is in use by another program; choose another with --port N`]);
    } finally {
      await new Promise((resolve) => taken.close(resolve));
    }
  });

  it('prints the address once it listens, serves the page\'s files with their types, and stops quietly on Ctrl+C', async () => {
    await with_server(async (url, first_line) => {
      assert.equal(first_line, `VELDRAN: ${url}  (Ctrl+C stops the server)`);
      // Right away: the address is printed only once the port listens.
      const page = await fetch(url);
      assert.equal(page.status, 200);
      assert.match(await page.text(), /<pre id="screen"/);
      for (const [name, type] of [['veldran.wasm', 'application/wasm'], ['veldran.js', 'text/javascript'],
                                  ['veldran.webmanifest', 'application/manifest+json'], ['sw.js', 'text/javascript']]) {
        const { headers } = await fetch(url + name);
        assert.equal(headers.get('content-type'), type, name);
        // Cross-origin isolated, so the page may share memory with its
        // sound worklet.
        for (const [header, value] of Object.entries(isolation))
          assert.equal(headers.get(header), value, `${name}: ${header}`);
      }
    });
  });

  it('answers a path that can name no file with an error status, and serves on', async () => {
    await with_server(async (url) => {
      for (const name of ['index.html%00.js', '%00', '%ff', 'web/%c3%28.js', 'no-such-file.js'])
        assert.ok([400, 404].includes((await fetch(url + name)).status), name);
      assert.equal((await fetch(url)).status, 200);
    });
  });
});
