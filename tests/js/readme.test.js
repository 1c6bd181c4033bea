'use strict';
// The README as users read it: every JavaScript block runs as written in a
// fresh project (here with the checkout as its installed package; the pack
// smoke test runs them again from the packed tarball), and every link works
// wherever the README is shown: the registry's page, a repository host, a
// copy in node_modules. Only links to its own headings do.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runReadmeSamples } = require('../../scripts/ci/readme-samples.js');

const root = path.join(__dirname, '..', '..');
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

// The blocks are the same JavaScript everywhere; under emulation (qemu,
// wine) each would cost a slow start of its own, for nothing new.
const emulated = process.env.FAST_ARGON2_EMULATED;

test('every JavaScript block of the README runs as written and prints what it says', {
  skip: emulated && `the samples run natively, not again under ${emulated}`,
}, () => {
  const nodeModules = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-modules-'));
  try {
    fs.symlinkSync(root, path.join(nodeModules, 'fast-argon2'), 'dir');
    const { blocks, failed, reports } = runReadmeSamples(nodeModules);
    assert.ok(blocks > 0, 'the README has JavaScript blocks');
    assert.equal(failed, 0, reports.join('\n'));
  } finally {
    fs.rmSync(nodeModules, { recursive: true, force: true });
  }
});

// The anchor a repository host or the registry gives a heading.
function slug(heading) {
  return heading
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N} _-]/gu, '')
    .replace(/ /g, '-');
}

test('the README links only to its own headings, and each one exists', () => {
  const prose = readme.replace(/^```[^\n]*\n[\s\S]*?^```$/gm, '');
  const anchors = new Set(prose.split('\n').filter((l) => /^#{1,6} /.test(l)).map((l) => slug(l.replace(/^#+ /, ''))));
  const links = [...prose.matchAll(/\]\(([^)\s]+)\)/g)].map((m) => m[1]);
  assert.ok(links.length > 0);
  for (const link of links) {
    assert.ok(link.startsWith('#'), `${link}: a file or an address breaks on the registry's page or in node_modules`);
    assert.ok(anchors.has(link.slice(1)), `${link}: no such heading`);
  }
});
