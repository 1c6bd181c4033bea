'use strict';
// The README and its docs/ pages as users read them: every JavaScript block
// runs as written in a fresh project (here with the checkout as its
// installed package; the pack smoke test runs them again from the packed
// tarball), and every link works wherever the pages are shown: a repository
// host, a copy in node_modules (the package ships docs/). Only links to
// headings of these pages do: an address breaks offline, and a file outside
// them is not in the package.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runReadmeSamples, userDocs } = require('../../scripts/ci/readme-samples.js');

const root = path.join(__dirname, '..', '..');
const pages = new Map(userDocs(root).map((page) => [path.relative(root, page), fs.readFileSync(page, 'utf8')]));

// The blocks are the same JavaScript everywhere; under emulation (qemu,
// wine) each would cost a slow start of its own, for nothing new.
const emulated = process.env.FAST_ARGON2_EMULATED;

test('every JavaScript block of the README and docs/ runs as written and prints what it says', {
  skip: emulated && `the samples run natively, not again under ${emulated}`,
}, () => {
  const nodeModules = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-modules-'));
  try {
    fs.symlinkSync(root, path.join(nodeModules, 'fast-argon2'), 'dir');
    const { blocks, failed, reports } = runReadmeSamples(nodeModules);
    assert.ok(blocks > 0, 'the pages have JavaScript blocks');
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

const prose = (text) => text.replace(/^```[^\n]*\n[\s\S]*?^```$/gm, '');
const anchors = new Map(
  [...pages].map(([page, text]) => [page, new Set(prose(text).split('\n').filter((l) => /^#{1,6} /.test(l)).map((l) => slug(l.replace(/^#+ /, ''))))]),
);

test('the README and docs/ link only to their own headings, and each one exists', () => {
  assert.ok(pages.size > 1, 'the README and its pages');
  const linked = new Set();
  for (const [page, text] of pages) {
    const links = [...prose(text).matchAll(/\]\(([^)\s]+)\)/g)].map((m) => m[1]);
    assert.ok(links.length > 0, page);
    for (const link of links) {
      const [file, anchor] = link.split('#');
      const target = file === '' ? page : path.join(path.dirname(page), file);
      assert.ok(pages.has(target), `${page}: ${link}: an address or a file outside README.md and docs/ breaks in node_modules`);
      if (anchor !== undefined) assert.ok(anchors.get(target).has(anchor), `${page}: ${link}: no such heading`);
      if (target !== page) linked.add(target);
    }
  }
  // Every page is reachable from the README.
  for (const page of pages.keys()) if (page !== 'README.md') assert.ok(linked.has(page), `nothing links to ${page}`);
});
