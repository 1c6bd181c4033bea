'use strict';
// The calibration search of fast-argon2/helpers' calibrate, one file for
// Node.js and the browser demo: required as CommonJS, or imported for its
// effect in a page, where it leaves its API on globalThis.fastArgon2Calibration.
const calibration = (() => {
  // OWASP's equally strong Argon2id rows, most memory first: [memoryCost KiB, timeCost].
  const OWASP_ROWS = Object.freeze([
    [47104, 1],
    [19456, 2],
    [12288, 3],
    [9216, 4],
    [7168, 5],
  ]);
  const MAX_TIME_COST = 4294967295;

  // The row a search starts at: the one with the most memory allowed that
  // still has 8 KiB per lane and no more passes than allowed. undefined when
  // no row is within the caps.
  function startingRow(maxMemoryCost, parallelism, maxTimeCost = MAX_TIME_COST) {
    return OWASP_ROWS.find(([m, t]) => m <= maxMemoryCost && m >= 8 * parallelism && t <= maxTimeCost);
  }

  // Yields option sets to time and receives their milliseconds, so one search
  // serves synchronous and asynchronous timing. It starts at `row`, grows
  // memory first (the cost that hurts attackers most), then passes once
  // memory is at its cap, up to `maxTimeCost`, and keeps the largest set
  // that met the target. `options(memoryCost, timeCost)` makes each set.
  function* search(targetMs, { row, maxMemoryCost, maxTimeCost = MAX_TIME_COST, options }) {
    let best = options(row[0], row[1]);
    let bestMs = yield best;
    if (bestMs > targetMs) return { options: best, ms: bestMs, meetsTarget: false };

    function* fits(candidate) {
      const ms = yield candidate;
      if (ms > targetMs) return false;
      [best, bestMs] = [candidate, ms];
      return true;
    }
    // The largest value up to cap that fits: double until a miss, then bisect
    // until the gap is one unit or a sixteenth of the value.
    function* largest(value, cap, unit, make) {
      let miss = Infinity;
      while (value < cap) {
        const next = Math.min(value * 2, cap);
        if (!(yield* fits(make(next)))) {
          miss = next;
          break;
        }
        value = next;
      }
      while (Number.isFinite(miss) && miss - value > Math.max(unit, value / 16)) {
        const mid = value + Math.floor((miss - value) / 2 / unit) * unit;
        if (mid === value) break;
        if (yield* fits(make(mid))) value = mid;
        else miss = mid;
      }
      return value;
    }

    const m = yield* largest(best.memoryCost, maxMemoryCost, 1024, (mem) => options(mem, best.timeCost));
    if (m === maxMemoryCost) yield* largest(best.timeCost, maxTimeCost, 1, (t) => options(m, t));
    return { options: best, ms: bestMs, meetsTarget: true };
  }

  return { OWASP_ROWS, startingRow, search };
})();

if (typeof module === 'object' && module !== null && module.exports) module.exports = calibration;
else globalThis.fastArgon2Calibration = calibration;
