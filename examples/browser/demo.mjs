// The demo's logic: calibration by the search of fast-argon2/helpers'
// calibrate (lib/calibration.js), then hash and verify with what it chose.
import { hash, verify } from '../../lib/wasm/browser.mjs';
import '../../lib/calibration.js';

const $ = (id) => document.getElementById(id);
const { startingRow, search } = globalThis.fastArgon2Calibration;
// What a tab may reasonably take: 256 MiB.
const MAX_MEMORY_COST = 262144;
const PROBE = 'calibration probe password';

async function timed(work) {
  const started = performance.now();
  const value = await work();
  return { value, ms: performance.now() - started };
}

async function median(options) {
  const times = [];
  for (let i = 0; i < 3; i++) times.push((await timed(() => hash(PROBE, options))).ms);
  return times.sort((a, b) => a - b)[1];
}

async function calibrate(targetMs) {
  const it = search(targetMs, {
    row: startingRow(MAX_MEMORY_COST, 1),
    maxMemoryCost: MAX_MEMORY_COST,
    options: (memoryCost, timeCost) => ({ memoryCost, timeCost }),
  });
  let step = it.next();
  await hash(PROBE, step.value); // untimed: the first hash also pays for fresh pages
  while (!step.done) step = it.next(await median(step.value));
  return step.value;
}

let chosen = null;

function show(id, text) {
  $(id).value = text;
}

function run(button, work) {
  $(button).addEventListener('click', async () => {
    $(button).disabled = true;
    try {
      const { value, ms } = await timed(work);
      show('time', `${ms.toFixed(0)} ms`);
      return value;
    } catch (error) {
      show('time', `${error.message} (${error.code})`);
    } finally {
      $(button).disabled = false;
    }
  });
}

run('calibrate', async () => {
  show('params', 'calibrating...');
  const result = await calibrate(Number($('target').value));
  chosen = result.options;
  show('params', `memoryCost ${chosen.memoryCost} KiB, timeCost ${chosen.timeCost}: ${result.ms.toFixed(0)} ms` +
    (result.meetsTarget ? '' : ' (the OWASP minimum is slower than the target here)'));
  $('hash').disabled = false;
});

run('hash', async () => {
  show('encoded', await hash($('password').value, chosen));
  $('verify').disabled = false;
});

run('verify', async () => {
  show('verdict', (await verify($('encoded').value, $('candidate').value)) ? 'matches' : 'does not match');
});

document.body.dataset.ready = 'true';
