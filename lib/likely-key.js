'use strict';
// The name a caller most likely meant when it gave one nobody reads, for
// the refusal's message: helpers' option keys and the command's flags.

// The known key `key` was probably meant as: the same letters in another
// case, the limit of a cost name, one edit away, or the one key it begins.
function likelyKey(key, known) {
  const lower = key.toLowerCase();
  const begun = known.filter((k) => k.toLowerCase().startsWith(lower));
  const found =
    known.find((k) => k.toLowerCase() === lower) ??
    known.find((k) => k.toLowerCase() === `max${lower}`) ??
    known.find((k) => editDistanceAtMost1(k.toLowerCase(), lower)) ??
    (begun.length === 1 && lower.length >= 3 ? begun[0] : undefined);
  return found === undefined ? '' : ` (did you mean ${found}?)`;
}

function editDistanceAtMost1(a, b) {
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  const rest = (x, y) => a.slice(x) === b.slice(y);
  // one substitution, one insertion or deletion, or one swap of neighbours
  return rest(i + 1, i + 1) || rest(i, i + 1) || rest(i + 1, i) || (a[i] === b[i + 1] && a[i + 1] === b[i] && rest(i + 2, i + 2));
}

module.exports = { likelyKey };
