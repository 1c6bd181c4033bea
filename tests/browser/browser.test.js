'use strict';
// fast-argon2/wasm in a real browser: Debian's chromium, headless, driven
// by puppeteer-core, loading the package's browser entry and the demo page
// from a local HTTP server. The known answers and the add-on's own answers
// to a table of calls (computed here, in Node.js) must come back unchanged.
// Run by scripts/ci/browser-tests.sh, which installs what it needs.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const root = path.join(__dirname, '..', '..');
const addon = require(path.join(root, process.env.FAST_ARGON2_BUILD_DIR || 'build', 'fast_argon2.node'));

// Only what a page of the package needs is served, nothing above it.
const SERVED = ['lib/', 'prebuilds/wasm32/', 'examples/browser/', 'tests/vectors/argon2.json'];
const TYPES = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.html': 'text/html', '.json': 'application/json', '.wasm': 'application/wasm' };

function serve() {
  const server = http.createServer((request, response) => {
    const relative = path.posix.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = path.join(root, relative);
    if (!SERVED.some((p) => relative === p || (p.endsWith('/') && relative.startsWith(p))) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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

// What a call gives, as plain data: the page's outcome is compared with it.
function outcome(call) {
  try {
    const value = call();
    return { value: value instanceof Uint8Array ? Buffer.from(value).toString('hex') : value };
  } catch (error) {
    return { message: error.message, code: error.code };
  }
}

// Calls whose arguments survive the trip into the page as JSON. A salt as
// an array of numbers becomes a Uint8Array there and here.
const SALT = [...Buffer.from('0123456789abcdef')];
const FAST = { memoryCost: 8, timeCost: 1 };
const CALLS = [
  ['hashSync', 'pw', { ...FAST, salt: SALT }],
  ['hashRawSync', 'pw', { ...FAST, salt: SALT, outputLen: 12, algorithm: 0, version: 0 }],
  ['hashRawSync', 42, FAST],
  ['hashRawSync', 'pw', { ...FAST, memoryCost: 'x' }],
  ['hashRawSync', 'pw', { ...FAST, algorithm: 3 }],
  ['hashRawSync', 'pw', { ...FAST, salt: 'x' }],
  ['hashRawSync', 'pw', { ...FAST, salt: SALT.slice(0, 7) }],
  ['hashRawSync', 'pw', { ...FAST, timeCost: 0 }],
  ['hashRawSync', 'pw', { ...FAST, parallelism: 536870912 }],
  ['verifySync', '$argon2id$v=19$m=19456', 'pw'],
  ['verifySync', '$argon2id$v=19$m=8,t=1,p=1$MDEyMzQ1Njc4OWFiY2RlZg$AAAAAAAAAAAAAAAAAAAAAA', 'pw'],
];
const asOptions = (o) => (o && Array.isArray(o.salt) ? { ...o, salt: Uint8Array.from(o.salt) } : o);

test('fast-argon2/wasm and the demo page in headless chromium', { timeout: 120_000 }, async (t) => {
  const executablePath = chromium();
  if (!executablePath) return t.skip('no chromium on PATH (apt-get install chromium)');
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-chromium-'));
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir: profile,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    ],
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const base = `http://127.0.0.1:${server.address().port}`;
    await page.goto(`${base}/examples/browser/index.html`);
    await page.waitForSelector('body[data-ready="true"]');

    await t.test('known answers, sync and on the Worker', async () => {
      const { cases } = JSON.parse(fs.readFileSync(path.join(root, 'tests', 'vectors', 'argon2.json'), 'utf8'));
      const seen = await page.evaluate(async (all) => {
        const wasm = await import('/lib/wasm/browser.mjs');
        const bytes = (hex) => Uint8Array.from(hex.match(/../g) || [], (b) => parseInt(b, 16));
        const hex = (u8) => Array.from(u8, (b) => b.toString(16).padStart(2, '0')).join('');
        // The answer, or the code of the error, thrown or rejected.
        const settle = async (call) => {
          try {
            return await call();
          } catch (error) {
            return error.code;
          }
        };
        const out = [];
        for (const c of all) {
          const options = { algorithm: c.algorithm, version: c.version, memoryCost: c.memoryCost, timeCost: c.timeCost,
            parallelism: c.parallelism, outputLen: c.outputLen, salt: bytes(c.salt) };
          if (c.secret) options.secret = bytes(c.secret);
          const secret = c.secret ? { secret: bytes(c.secret) } : undefined;
          const password = bytes(c.password);
          if (c.data !== '') {
            out.push({ verify: await settle(() => wasm.verify(c.encoded, password, secret)) });
            continue;
          }
          const raw = wasm.hashRawSync(password, options);
          out.push({
            raw: raw instanceof Uint8Array && !('readUInt8' in raw) ? hex(raw) : 'not a plain Uint8Array',
            rawAsync: hex(await wasm.hashRaw(password, options)),
            encoded: await wasm.hash(password, options),
            verify: await settle(() => wasm.verifySync(c.encoded, password, secret)),
          });
        }
        return out;
      }, cases);
      cases.forEach((c, i) => {
        // The add-on's answer: true, or the code of its refusal (a password
        // that is not UTF-8).
        const secret = c.secret ? { secret: Buffer.from(c.secret, 'hex') } : undefined;
        const verified = outcome(() => addon.verifySync(c.encoded, Buffer.from(c.password, 'hex'), secret));
        const verify = 'value' in verified ? verified.value : verified.code;
        if (c.data !== '') assert.deepEqual(seen[i], { verify }, `case ${i}`);
        else assert.deepEqual(seen[i], { raw: c.tag, rawAsync: c.tag, encoded: c.encoded, verify }, `case ${i}`);
      });
    });

    await t.test('the add-on\'s answers and errors, call for call', async () => {
      const expected = CALLS.map(([name, first, second]) =>
        outcome(() => addon[name](first, name === 'verifySync' ? second : asOptions(second)))
      );
      const seen = await page.evaluate(async (calls) => {
        const wasm = await import('/lib/wasm/browser.mjs');
        const hex = (u8) => Array.from(u8, (b) => b.toString(16).padStart(2, '0')).join('');
        const asOptions = (o) => (o && Array.isArray(o.salt) ? { ...o, salt: Uint8Array.from(o.salt) } : o);
        return calls.map(([name, first, second]) => {
          try {
            const value = wasm[name](first, name === 'verifySync' ? second : asOptions(second));
            return { value: value instanceof Uint8Array ? hex(value) : value };
          } catch (error) {
            return { message: error.message, code: error.code };
          }
        });
      }, CALLS);
      assert.deepEqual(seen, expected);
    });

    await t.test('the demo: calibrate, hash, verify, with a time readout', async () => {
      await page.$eval('#target', (input) => { input.value = '60'; });
      await page.click('#calibrate');
      await page.waitForFunction(() => /^memoryCost \d+ KiB, timeCost \d+/.test(document.getElementById('params').value), { timeout: 90_000 });
      await page.click('#hash');
      await page.waitForFunction(() => document.getElementById('encoded').value.startsWith('$argon2id$v=19$m='));
      const params = await page.$eval('#params', (o) => o.value);
      const encoded = await page.$eval('#encoded', (o) => o.value);
      const [, m, t2] = /^memoryCost (\d+) KiB, timeCost (\d+)/.exec(params);
      assert.match(encoded, new RegExp(`^\\$argon2id\\$v=19\\$m=${m},t=${t2},p=1\\$`));
      assert.ok(Number(m) >= 7168, params);
      assert.equal(addon.verifySync(encoded, 'correct horse battery staple'), true, 'the add-on accepts what the page stored');
      await page.click('#verify');
      await page.waitForFunction(() => document.getElementById('verdict').value !== '');
      assert.equal(await page.$eval('#verdict', (o) => o.value), 'matches');
      assert.match(await page.$eval('#time', (o) => o.value), /^\d+ ms$/);
    });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
