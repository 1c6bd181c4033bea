'use strict';
// fast-argon2/wasm as an application bundles it: app/ (a page importing the
// package) built by esbuild (ESM and its default IIFE), Vite (build, and its
// dev server), webpack 5, Rollup with @rollup/plugin-node-resolve's browser
// condition and Parcel 2, each with no configuration of its own, served from
// 127.0.0.1 without cross-origin isolation and loaded in Debian's headless
// chromium. Every known answer must come back, sync and on the Worker,
// nothing may 404, and no Node.js entry may reach the bundle. Prints what
// each build adds to a page, in bytes. scripts/ci/bundler-tests.sh runs it
// from a copy of this folder with the packed tarball installed beside the
// bundlers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const here = __dirname;
const app = path.join(here, 'app');
const bin = (name) => path.join(here, 'node_modules', '.bin', name);
const vectors = JSON.parse(fs.readFileSync(process.env.FAST_ARGON2_VECTORS, 'utf8')).cases;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-bundlers-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// A page for the bundlers that emit only a script: the script, as a module
// or as a classic one.
const page = (script, module) =>
  `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head><body><script ${module ? 'type="module" ' : ''}src="${script}"></script></body></html>`;

function build(command, args, out) {
  const run = spawnSync(command, args, { cwd: here, encoding: 'utf8', env: { ...process.env, NO_COLOR: '1' } });
  assert.equal(run.status, 0, `${path.basename(command)} ${args.join(' ')}:\n${run.stdout}\n${run.stderr}`);
  return out;
}

// Each build: its output folder, with an index.html.
const BUILDS = {
  'esbuild (--format=esm)': () => {
    const out = path.join(scratch, 'esbuild-esm');
    build(bin('esbuild'), ['app/main.js', '--bundle', '--format=esm', `--outfile=${out}/main.js`], out);
    fs.writeFileSync(path.join(out, 'index.html'), page('main.js', true));
    return out;
  },
  'esbuild (its default, iife)': () => {
    const out = path.join(scratch, 'esbuild-iife');
    build(bin('esbuild'), ['app/main.js', '--bundle', `--outfile=${out}/main.js`], out);
    fs.writeFileSync(path.join(out, 'index.html'), page('main.js', false));
    return out;
  },
  'Vite build': () => build(bin('vite'), ['build', 'app', '--outDir', path.join(scratch, 'vite'), '--logLevel', 'warn'], path.join(scratch, 'vite')),
  'webpack 5': () => {
    const out = path.join(scratch, 'webpack');
    build(bin('webpack'), ['--entry', './app/main.js', '--output-path', out], out);
    fs.writeFileSync(path.join(out, 'index.html'), page('main.js', false));
    return out;
  },
  'Rollup (node-resolve, browser)': () => {
    const out = path.join(scratch, 'rollup');
    build(bin('rollup'), ['app/main.js', '-d', out, '-f', 'es', '-p', 'node-resolve={browser: true}', '--silent'], out);
    fs.writeFileSync(path.join(out, 'index.html'), page('main.js', true));
    return out;
  },
  'Parcel 2': () => {
    const out = path.join(scratch, 'parcel');
    build(bin('parcel'), ['build', 'app/index.html', '--dist-dir', out, '--cache-dir', path.join(scratch, 'parcel-cache'), '--no-source-maps'], out);
    return out;
  },
};

const TYPES = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.html': 'text/html', '.json': 'application/json', '.wasm': 'application/wasm' };

// Serves a folder; every path asked for that is not there is recorded.
function serve(folder, missing) {
  const server = http.createServer((request, response) => {
    let relative = path.posix.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    if (relative === '') relative = 'index.html';
    const file = path.join(folder, relative);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      missing.push(relative);
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function chromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // next name
    }
  }
  return null;
}

// The emitted JavaScript, every file: what the page downloads.
function scripts(folder) {
  const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]));
  return walk(folder).filter((f) => /\.(m?js)$/.test(f));
}

function bytesOf(folder) {
  const files = scripts(folder).map((f) => fs.readFileSync(f));
  const raw = files.reduce((n, b) => n + b.length, 0);
  const gzip = files.reduce((n, b) => n + zlib.gzipSync(b, { level: 9 }).length, 0);
  return { raw, gzip };
}

// What the Node.js entries hold and a browser build must not.
const NODE_ONLY = ['node:worker_threads', 'node:fs', 'createRequire', 'readFileSync'];

// The known answers in the page: every hash sync and on the Worker, every
// verification of a text password both ways.
async function answers(page) {
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  return page.evaluate(async (cases) => {
    const wasm = globalThis.fastArgon2;
    const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (b) => parseInt(b, 16));
    const hex = (u8) => Array.from(u8, (b) => b.toString(16).padStart(2, '0')).join('');
    const isText = (b) => {
      try {
        new TextDecoder('utf-8', { fatal: true }).decode(b);
        return true;
      } catch {
        return false;
      }
    };
    const wrong = [];
    const check = (label, seen, want) => {
      if (seen !== want) wrong.push(`${label}: ${seen}, expected ${want}`);
    };
    for (const [i, c] of cases.entries()) {
      const password = bytes(c.password);
      const secret = c.secret ? { secret: bytes(c.secret) } : undefined;
      if (isText(password)) {
        check(`#${i} verifySync`, wasm.verifySync(c.encoded, password, secret), true);
        check(`#${i} verify`, await wasm.verify(c.encoded, password, secret), true);
      }
      if (c.data !== '') continue;
      const options = { algorithm: c.algorithm, version: c.version, memoryCost: c.memoryCost, timeCost: c.timeCost,
        parallelism: c.parallelism, outputLen: c.outputLen, salt: bytes(c.salt), ...(secret || {}) };
      check(`#${i} hashRawSync`, hex(wasm.hashRawSync(password, options)), c.tag);
      check(`#${i} hashRaw`, hex(await wasm.hashRaw(password, options)), c.tag);
      check(`#${i} hash`, await wasm.hash(password, options), c.encoded);
    }
    check('wrong password', await wasm.verify(await wasm.hash('pw', { memoryCost: 8, timeCost: 1 }), 'other'), false);
    return { wrong, isolated: globalThis.crossOriginIsolated === true };
  }, vectors);
}

test('fast-argon2/wasm built by each bundler at its defaults, in headless chromium', { timeout: 600_000 }, async (t) => {
  const executablePath = chromium();
  if (!executablePath) return t.skip('no chromium on PATH (apt-get install chromium)');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir: path.join(scratch, 'profile'),
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    ],
  });
  const sizes = [];
  // One page per build: what it logged as errors, and its answers.
  async function visit(url) {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    tab.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    try {
      await tab.goto(url);
      const seen = await answers(tab);
      return { ...seen, errors };
    } finally {
      await tab.close();
    }
  }
  try {
    for (const [name, make] of Object.entries(BUILDS)) {
      await t.test(name, async () => {
        const started = Date.now();
        const out = make();
        const seconds = (Date.now() - started) / 1000;
        for (const file of scripts(out)) {
          const text = fs.readFileSync(file, 'utf8');
          for (const mark of NODE_ONLY) assert.ok(!text.includes(mark), `${path.basename(file)} holds ${mark}: a Node.js entry reached the bundle`);
        }
        const missing = [];
        const server = await serve(out, missing);
        try {
          const seen = await visit(`http://127.0.0.1:${server.address().port}/`);
          assert.deepEqual(seen.wrong, []);
          assert.deepEqual(seen.errors, []);
          assert.equal(seen.isolated, false, 'served without cross-origin isolation');
          assert.deepEqual(missing, [], 'every request found its file');
        } finally {
          server.close();
        }
        sizes.push({ name, ...bytesOf(out), seconds });
      });
    }

    await t.test('Vite dev server', async () => {
      const { createServer } = await import(path.join(here, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
      const port = await freePort();
      const server = await createServer({
        root: app,
        configFile: false,
        logLevel: 'warn',
        cacheDir: path.join(scratch, 'vite-cache'),
        server: { host: '127.0.0.1', port, strictPort: true },
      });
      await server.listen();
      try {
        const seen = await visit(`http://127.0.0.1:${port}/`);
        assert.deepEqual(seen.wrong, []);
        assert.deepEqual(seen.errors, []);
      } finally {
        await server.close();
      }
    });
  } finally {
    await browser.close();
    for (const s of sizes) {
      console.log(`# ${s.name}: ${s.raw} bytes of JavaScript (${s.gzip} gzipped), built in ${s.seconds.toFixed(1)} s`);
    }
  }
});
