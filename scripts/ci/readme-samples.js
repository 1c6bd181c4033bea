#!/usr/bin/env node
'use strict';
// Runs every JavaScript block of the user documentation (README.md and
// docs/*.md, which ship in the package) as written, each in a fresh
// project whose node_modules is the given one (where fast-argon2 is
// installed): a block with an `import` line as an ES module (sample.mjs),
// any other as CommonJS (sample.js). A block passes when it exits 0 with
// nothing on standard error and prints, in order, what the comments of its
// console.log lines say (`console.log(x); // true`; a comment "false: why"
// stands for the printed "false").
// Usage: node scripts/ci/readme-samples.js <node_modules> [file.md...]
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function jsBlocks(markdown) {
  const blocks = [];
  const lines = markdown.split('\n');
  for (let i = 0; i < lines.length; i++) {
    if (lines[i] !== '```js') continue;
    const start = i + 1;
    let end = start;
    while (end < lines.length && lines[end] !== '```') end++;
    blocks.push({ line: start + 1, code: `${lines.slice(start, end).join('\n')}\n` });
    i = end;
  }
  return blocks;
}

// What the comments of console.log lines say will be printed.
function expectedOutput(code) {
  return code
    .split('\n')
    .map((line) => /console\.log.*?;\s+\/\/ (.+)$/.exec(line)?.[1])
    .filter(Boolean);
}

function missingOutput(expected, printed) {
  let at = 0;
  for (const comment of expected) {
    const found = printed.findIndex((line, i) => i >= at && (line === comment || comment.startsWith(`${line}: `)));
    if (found < 0) return comment;
    at = found + 1;
  }
  return null;
}

// The user documentation: the README and the docs/ pages it links to.
function userDocs(root = path.join(__dirname, '..', '..')) {
  const docs = path.join(root, 'docs');
  const pages = fs.existsSync(docs) ? fs.readdirSync(docs).filter((f) => f.endsWith('.md')).sort() : [];
  return [path.join(root, 'README.md'), ...pages.map((f) => path.join(docs, f))];
}

function runBlock(block, nodeModules, work, index) {
  const dir = path.join(work, `sample-${index + 1}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: `sample-${index + 1}`, private: true }));
  fs.symlinkSync(nodeModules, path.join(dir, 'node_modules'), 'dir');
  const file = /^import /m.test(block.code) ? 'sample.mjs' : 'sample.js';
  fs.writeFileSync(path.join(dir, file), block.code);
  const started = Date.now();
  const run = spawnSync(process.execPath, [file], { cwd: dir, encoding: 'utf8', timeout: 60000 });
  const printed = run.stdout.split('\n');
  const missing = run.status === 0 && run.stderr === '' ? missingOutput(expectedOutput(block.code), printed) : null;
  const failed = run.status !== 0 || run.stderr !== '' || missing !== null;
  return {
    failed,
    report:
      `${failed ? 'FAIL' : 'ok  '} ${block.page} line ${block.line} (${file}, ${Date.now() - started} ms)` +
      (failed
        ? `\n     exit ${run.status}${run.signal ? ` (${run.signal})` : ''}` +
          (missing !== null ? `; expected a line "${missing}"` : '') +
          `\n     stdout: ${run.stdout.trim()}\n     stderr: ${run.stderr.trim()}`
        : ''),
  };
}

function runReadmeSamples(nodeModules, pages = userDocs()) {
  const root = path.join(__dirname, '..', '..');
  const blocks = [pages].flat().flatMap((page) =>
    jsBlocks(fs.readFileSync(page, 'utf8')).map((block) => ({ ...block, page: page.startsWith(`${root}${path.sep}`) ? path.relative(root, page) : page })),
  );
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-readme-'));
  try {
    const results = blocks.map((block, index) => runBlock(block, path.resolve(nodeModules), work, index));
    return { blocks: blocks.length, failed: results.filter((r) => r.failed).length, reports: results.map((r) => r.report) };
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

module.exports = { runReadmeSamples, jsBlocks, userDocs };

if (require.main === module) {
  const [nodeModules, ...pages] = process.argv.slice(2);
  if (!nodeModules) {
    console.error('usage: node scripts/ci/readme-samples.js <node_modules> [file.md...]');
    process.exit(2);
  }
  const { blocks, failed, reports } = runReadmeSamples(nodeModules, pages.length > 0 ? pages : undefined);
  for (const report of reports) console.log(report);
  console.log(`documentation samples: ${blocks - failed} of ${blocks} ran as written`);
  process.exitCode = failed > 0 || blocks === 0 ? 1 : 0;
}
