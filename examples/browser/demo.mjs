// The demo's logic: calibration by the rule of argon2-native/helpers'
// calibrate (start at the OWASP row with the most memory, double the memory
// while the hash stays within the target, bisect the last step, then add
// passes once memory is at its cap), then hash and verify with what it chose.
import { hash, verify } from '../../lib/wasm/browser.mjs';

const $ = (id) => document.getElementById(id);
const OWASP_ROWS = [[47104, 1], [19456, 2], [12288, 3], [9216, 4], [7168, 5]];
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
  let best = { memoryCost: OWASP_ROWS[0][0], timeCost: OWASP_ROWS[0][1] };
  await hash(PROBE, best); // untimed: the first hash also pays for fresh pages
  let bestMs = await median(best);
  if (bestMs > targetMs) return { options: best, ms: bestMs, meetsTarget: false };
  const fits = async (candidate) => {
    const ms = await median(candidate);
    if (ms > targetMs) return false;
    [best, bestMs] = [candidate, ms];
    return true;
  };
  async function largest(value, cap, unit, make) {
    let miss = Infinity;
    while (value < cap) {
      const next = Math.min(value * 2, cap);
      if (!(await fits(make(next)))) {
        miss = next;
        break;
      }
      value = next;
    }
    while (Number.isFinite(miss) && miss - value > Math.max(unit, value / 16)) {
      const mid = value + Math.floor((miss - value) / 2 / unit) * unit;
      if (mid === value) break;
      if (await fits(make(mid))) value = mid;
      else miss = mid;
    }
    return value;
  }
  const m = await largest(best.memoryCost, MAX_MEMORY_COST, 1024, (memoryCost) => ({ memoryCost, timeCost: best.timeCost }));
  if (m === MAX_MEMORY_COST) await largest(best.timeCost, 2 ** 32 - 1, 1, (timeCost) => ({ memoryCost: m, timeCost }));
  return { options: best, ms: bestMs, meetsTarget: true };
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
