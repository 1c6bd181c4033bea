'use strict';
// scripts/ci/release-check.js is all that stands between a tag and a publish
// that can never be taken back: each disagreement planted in a small dist/
// of three tarballs (one platform package, the sources, fast-argon2) must
// stop it, and a sound one must come out in dependency order.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawnSync } = require('node:child_process');

const script = path.join(__dirname, '..', '..', 'scripts', 'ci', 'release-check.js');

// A gzipped ustar archive of { 'package/name': Buffer | string }.
function tarball(file, entries) {
  const blocks = [];
  for (const [name, content] of Object.entries(entries)) {
    const data = Buffer.from(content);
    const header = Buffer.alloc(512);
    header.write(name, 0);
    header.write('0000644\0', 100);
    header.write('0000000\0', 108);
    header.write('0000000\0', 116);
    header.write(`${data.length.toString(8).padStart(11, '0')}\0`, 124);
    header.write('00000000000\0', 136);
    header.write('0', 156);
    header.write('ustar\x0000', 257);
    header.fill(' ', 148, 156);
    header.write(`${[...header].reduce((a, b) => a + b, 0).toString(8).padStart(6, '0')}\0 `, 148);
    blocks.push(header, data, Buffer.alloc((512 - (data.length % 512)) % 512));
  }
  blocks.push(Buffer.alloc(1024));
  fs.writeFileSync(file, zlib.gzipSync(Buffer.concat(blocks)));
}

const REPO = { type: 'git', url: 'git+https://github.com/owner/fast-argon2.git' };
function makeDist(plant = {}) {
  const dist = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-release-check-'));
  const addon = Buffer.from('an add-on');
  const sums = plant.sums ?? `${crypto.createHash('sha256').update(addon).digest('hex')}  linux-x64/fast_argon2.node\n`;
  const manifest = (fields) => JSON.stringify({ version: '1.2.3', repository: REPO, ...fields });
  tarball(path.join(dist, 'fast-argon2-linux-x64-1.2.3.tgz'), {
    'package/package.json': manifest({ name: '@fast-argon2/linux-x64', ...plant.platform }),
    'package/fast_argon2.node': addon,
    'package/SHA256SUMS': plant.platformSums ?? sums,
  });
  tarball(path.join(dist, 'fast-argon2-source-1.2.3.tgz'), {
    'package/package.json': manifest({ name: '@fast-argon2/source' }),
  });
  tarball(path.join(dist, 'fast-argon2-1.2.3.tgz'), {
    'package/package.json': manifest({
      name: 'fast-argon2',
      optionalDependencies: { '@fast-argon2/linux-x64': '1.2.3', ...plant.optional },
      peerDependencies: { '@fast-argon2/source': '1.2.3' },
    }),
  });
  fs.writeFileSync(path.join(dist, 'SHA256SUMS'), sums);
  return dist;
}

test('release-check: every disagreement stops the release; a sound dist/ comes out platform packages first', () => {
  const cases = [
    ['sound', {}, 'v1.2.3', {}, null],
    ['the tag is another version', {}, 'v1.2.4', {}, /the tag is v1\.2\.4, the packages are 1\.2\.3/],
    ['a platform package of another version', { platform: { version: '1.2.2' } }, 'v1.2.3', {}, /@fast-argon2\/linux-x64 is 1\.2\.2/],
    ['a range instead of the exact version', { optional: { '@fast-argon2/linux-x64': '^1.2.3' } }, 'v1.2.3', {}, /asks for @fast-argon2\/linux-x64@\^1\.2\.3/],
    ['a platform package dist/ does not hold', { optional: { '@fast-argon2/darwin-arm64': '1.2.3' } }, 'v1.2.3', {}, /names @fast-argon2\/darwin-arm64, which dist\/ does not hold/],
    ['SHA256SUMS not the shipped add-on', { sums: `${'0'.repeat(64)}  linux-x64/fast_argon2.node\n` }, 'v1.2.3', {}, /linux-x64\/fast_argon2\.node in its package is not the file SHA256SUMS gives/],
    ['a platform package with other sums', { platformSums: 'stale\n' }, 'v1.2.3', {}, /@fast-argon2\/linux-x64's SHA256SUMS is not dist\/SHA256SUMS/],
    ['another repository than the workflow\'s', {}, 'v1.2.3', { GITHUB_REPOSITORY: 'someone-else/fast-argon2' }, /repository is "git\+https:\/\/github\.com\/owner\/fast-argon2\.git"/],
  ];
  for (const [label, plant, tag, env, refusal] of cases) {
    const dist = makeDist(plant);
    try {
      const run = spawnSync(process.execPath, [script, dist, tag], {
        encoding: 'utf8',
        env: { ...process.env, GITHUB_REPOSITORY: 'owner/fast-argon2', ...env },
      });
      if (refusal === null) {
        assert.equal(run.status, 0, `${label}: ${run.stderr}`);
        const order = run.stdout.trim().split('\n').map((f) => path.basename(f));
        assert.deepEqual(order, ['fast-argon2-linux-x64-1.2.3.tgz', 'fast-argon2-source-1.2.3.tgz', 'fast-argon2-1.2.3.tgz'], label);
      } else {
        assert.equal(run.status, 1, `${label}: published anyway`);
        assert.equal(run.stdout, '', `${label}: printed a publish order`);
        assert.match(run.stderr, refusal, label);
      }
    } finally {
      fs.rmSync(dist, { recursive: true, force: true });
    }
  }
});
