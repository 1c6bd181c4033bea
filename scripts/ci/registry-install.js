#!/usr/bin/env node
'use strict';
// Installs as users do, from a real registry: verdaccio on 127.0.0.1 (a free
// port, empty storage) serves fast-argon2 and @fast-argon2/* from itself
// alone, never proxied, and everything else from the configured registry;
// dist/ (npm run pack:all) is published to it, platform packages first. Then,
// each in a fresh project with a fresh home (so an empty cache) and the
// package manager's default settings: npm 10 and 11, pnpm, Yarn 1, Yarn 4
// (node-modules linker and PnP) and Bun add fast-argon2 (cold), and install
// again from the lock file that made into another fresh project with the
// cache now full (warm: npm ci, --frozen-lockfile, --immutable). Each must
// exit 0 with no word of a blocked or ignored script, install no package that
// has a lifecycle script, load the native add-on with no warning and give
// every known answer. Then what must fall back: npm --omit=optional and npm
// for another platform (--os=freebsd) get the WebAssembly build, with its one
// warning; a lock file written for darwin-arm64 installs this machine's
// add-on with `npm ci`; and @fast-argon2/source with `fast-argon2 build`
// into a folder of FAST_ARGON2_BUILD_DIR, which require then finds with the
// variable unset.
// A table closes: exit status, seconds cold and warm, size on disk, what ran.
// Run by scripts/ci/registry-install.sh, which fetches the tools and names
// them in the environment (arguments pass through: --keep, --dist DIR).
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const repo = path.join(__dirname, '..', '..');
// --dist DIR publishes the tarballs of DIR instead (as they are, for a
// comparison with another layout: then only the package managers' rows run,
// and what they miss is reported as for dist/).
const distAt = process.argv.indexOf('--dist');
const baseline = distAt > 0;
const dist = baseline ? path.resolve(process.argv[distAt + 1]) : path.join(repo, 'dist');
const tool = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`registry-install: ${name} is not set (run scripts/ci/registry-install.sh)`);
  return value;
};
const { version } = JSON.parse(fs.readFileSync(path.join(repo, 'package.json'), 'utf8'));
const vectors = path.join(repo, 'tests', 'vectors', 'argon2.json');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fast-argon2-registry-'));
const keep = process.argv.includes('--keep');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The environment of a user's shell with nothing of ours or of this run's
// package manager in it: a home of its own, node first on PATH.
function cleanEnv(home, extra = {}) {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (/^(npm_|NPM_|YARN_|PNPM_|BUN_|COREPACK_|FAST_ARGON2_|NODE_OPTIONS$|INIT_CWD$)/.test(key)) continue;
    env[key] = value;
  }
  env.CI = '';
  env.HOME = home;
  env.PATH = `${path.dirname(process.execPath)}:${env.PATH}`;
  return { ...env, ...extra };
}

function run(command, args, { cwd, env, check = true }) {
  const started = process.hrtime.bigint();
  const result = spawnSync(command, args, { cwd, env, encoding: 'utf8', maxBuffer: 64 << 20 });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const output = `${result.stdout || ''}${result.stderr || ''}${result.error ? String(result.error) : ''}`;
  if (check && result.status !== 0) {
    throw new Error(`${path.basename(command)} ${args.join(' ')} exited ${result.status} in ${cwd}:\n${output}`);
  }
  return { status: result.status, output, stdout: result.stdout || '', stderr: result.stderr || '', seconds };
}

// Words package managers print when they hold back an install script.
const SCRIPT_NOTICE =
  /ignored build|ERR_PNPM_IGNORED_BUILDS|approve-builds|allowScripts|allow-scripts|YN0004|YN0007|must be built|postinstall|blocked \d+|untrusted|install scripts?/i;

async function main() {
  const port = await freePort();
  const registry = `http://127.0.0.1:${port}/`;
  const upstream = process.env.REGISTRY_UPSTREAM || 'https://registry.npmjs.org/';
  const storage = path.join(work, 'storage');
  fs.mkdirSync(storage);
  const config = path.join(work, 'verdaccio.yaml');
  // Our names: access and publish only, no proxy, so a namesake elsewhere is
  // never served. The rest: from the configured registry.
  fs.writeFileSync(
    config,
    [
      `storage: ${storage}`,
      'auth:',
      '  htpasswd:',
      `    file: ${path.join(work, 'htpasswd')}`,
      'uplinks:',
      '  upstream:',
      `    url: ${upstream}`,
      '    timeout: 60s',
      'packages:',
      "  '@fast-argon2/*':",
      '    access: $all',
      '    publish: $authenticated',
      "  'fast-argon2':",
      '    access: $all',
      '    publish: $authenticated',
      "  '**':",
      '    access: $all',
      '    proxy: upstream',
      'web:',
      '  enable: false',
      'log: { type: stdout, format: json, level: warn }',
      '',
    ].join('\n')
  );
  const log = fs.openSync(path.join(work, 'verdaccio.log'), 'w');
  const server = spawn(tool('VERDACCIO_NODE'), [tool('VERDACCIO_BIN'), '--config', config, '--listen', `127.0.0.1:${port}`], {
    stdio: ['ignore', log, log],
  });
  const rows = [];
  try {
    const started = Date.now();
    for (;;) {
      if (server.exitCode !== null) throw new Error(`verdaccio exited:\n${fs.readFileSync(path.join(work, 'verdaccio.log'), 'utf8')}`);
      try {
        if ((await fetch(`${registry}-/ping`)).ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() - started > 60000) throw new Error('verdaccio did not answer in 60 s');
      await new Promise((r) => setTimeout(r, 200));
    }
    console.log(`registry-install: verdaccio on ${registry} in ${((Date.now() - started) / 1000).toFixed(1)} s, storage empty, upstream ${upstream}`);

    const password = `ci-${process.pid}-${Date.now()}`;
    const user = await fetch(`${registry}-/user/org.couchdb.user:ci`, {
      method: 'PUT',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ name: 'ci', password, type: 'user', roles: [], date: new Date().toISOString() }),
    });
    const { token } = await user.json();
    if (!token) throw new Error(`verdaccio gave no token (${user.status})`);
    const publisher = path.join(work, 'publish.npmrc');
    fs.writeFileSync(publisher, `registry=${registry}\n//127.0.0.1:${port}/:_authToken=${token}\n`);
    const publishEnv = cleanEnv(path.join(work, 'home-publish'), { npm_config_userconfig: publisher });
    fs.mkdirSync(publishEnv.HOME);

    // Before anything is published, our names are unknown here.
    for (const name of ['fast-argon2', '@fast-argon2/linux-x64', '@fast-argon2/source']) {
      const seen = run('npm', ['view', name, 'version'], { cwd: work, env: publishEnv, check: false });
      if (seen.status === 0) throw new Error(`${name} is served before it was published: ${seen.stdout}`);
    }
    const tarballs = fs.readdirSync(dist).filter((f) => f.endsWith('.tgz'));
    const main = `fast-argon2-${version}.tgz`;
    const order = [...tarballs.filter((f) => f !== main).sort(), main];
    if (!tarballs.includes(main) || (tarballs.length !== 13 && !baseline)) throw new Error(`dist/ holds ${tarballs.join(' ')}: run npm run pack:all`);
    const published = Date.now();
    for (const file of order) {
      run('npm', ['publish', '--access', 'public', '--ignore-scripts', path.join(dist, file)], { cwd: work, env: publishEnv });
    }
    const versions = JSON.parse(run('npm', ['view', 'fast-argon2', 'versions', '--json'], { cwd: work, env: publishEnv }).stdout);
    if (JSON.stringify([].concat(versions)) !== JSON.stringify([version])) throw new Error(`fast-argon2 has versions ${versions}`);
    console.log(`registry-install: published ${order.length} packages in ${((Date.now() - published) / 1000).toFixed(1)} s`);

    const managers = managerTable(registry, port);
    for (const pm of managers) rows.push(await installBoth(pm));
    if (!baseline) for (const c of fallbackCases(managers[1])) rows.push(await c());
  } finally {
    // Gone before its storage is removed.
    if (server.exitCode === null) {
      const exited = new Promise((resolve) => server.once('exit', resolve));
      server.kill();
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 10000))]);
      if (server.exitCode === null && server.signalCode === null) server.kill('SIGKILL');
    }
    fs.closeSync(log);
  }
  printTable(rows);
  if (rows.some((r) => r.problems.length > 0)) {
    for (const r of rows.filter((x) => x.problems.length > 0)) console.error(`FAIL ${r.label}:\n  ${r.problems.join('\n  ')}`);
    process.exitCode = 1;
  } else {
    console.log('registry-install: every install passed');
  }
}

function project(name, files = {}) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name, version: '1.0.0', private: true }, null, 2));
  for (const [file, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), text);
  fs.copyFileSync(path.join(repo, 'scripts', 'ci', 'known-answers.js'), path.join(dir, 'known-answers.js'));
  fs.writeFileSync(path.join(dir, 'probe.js'), PROBE);
  return dir;
}

// Which add-on file the process loaded and every warning it emitted.
const PROBE = `
const warnings = [];
process.on('warning', (w) => warnings.push(w.code || w.name));
const a = require('fast-argon2');
const ok = a.verifySync(a.hashSync('probe', { memoryCost: 64, timeCost: 1 }), 'probe');
setImmediate(() => {
  const file = Object.keys(require.cache).find((f) => f.endsWith('.node')) || null;
  console.log(JSON.stringify({ file, warnings, ok }));
});
`;

const npmrc = (registry) => `registry=${registry}\n`;
function managerTable(registry, port) {
  const node = process.execPath;
  const npmCase = (label, cli) => ({
    label,
    files: { '.npmrc': npmrc(registry) },
    add: [node, [cli, 'install', 'fast-argon2']],
    lock: ['package-lock.json'],
    frozen: [node, [cli, 'ci']],
    runner: [],
    tree: ['node_modules'],
  });
  const yarn4 = (linker) => ({
    label: `Yarn 4 (${linker})`,
    files: {
      '.yarnrc.yml': `npmRegistryServer: "${registry.slice(0, -1)}"\nunsafeHttpWhitelist:\n  - "127.0.0.1"\nnodeLinker: ${linker}\nenableTelemetry: false\n` +
        // Yarn 4.19 holds back versions younger than a day (npmMinimalAgeGate):
        // ours were published a moment ago. Everything else keeps the gate.
        'npmPreapprovedPackages:\n  - "fast-argon2"\n  - "@fast-argon2/*"\n',
      'yarn.lock': '',
    },
    add: [node, [tool('YARN4_CLI'), 'add', 'fast-argon2']],
    lock: ['yarn.lock'],
    frozen: [node, [tool('YARN4_CLI'), 'install', '--immutable']],
    runner: linker === 'pnp' ? [node, tool('YARN4_CLI'), 'node'] : [],
    tree: linker === 'pnp' ? ['.pnp.cjs', '.pnp.loader.mjs', '.yarn'] : ['node_modules'],
  });
  return [
    npmCase(`npm ${tool('NPM10_VERSION')}`, tool('NPM10_CLI')),
    npmCase(`npm ${tool('NPM11_VERSION')}`, tool('NPM11_CLI')),
    {
      label: `pnpm ${tool('PNPM_VERSION')}`,
      files: { '.npmrc': npmrc(registry) },
      add: [tool('PNPM_BIN'), ['add', 'fast-argon2']],
      lock: ['pnpm-lock.yaml'],
      frozen: [tool('PNPM_BIN'), ['install', '--frozen-lockfile']],
      runner: [],
      tree: ['node_modules'],
    },
    {
      label: `Yarn ${tool('YARN1_VERSION')}`,
      files: { '.npmrc': npmrc(registry), '.yarnrc': `registry "${registry}"\n` },
      add: [node, [tool('YARN1_CLI'), 'add', 'fast-argon2']],
      lock: ['yarn.lock'],
      frozen: [node, [tool('YARN1_CLI'), 'install', '--frozen-lockfile']],
      runner: [],
      tree: ['node_modules'],
    },
    yarn4('node-modules'),
    yarn4('pnp'),
    {
      label: `Bun ${tool('BUN_VERSION')}`,
      files: { 'bunfig.toml': `[install]\nregistry = "${registry}"\n` },
      add: [tool('BUN_BIN'), ['add', 'fast-argon2']],
      lock: ['bun.lock'],
      frozen: [tool('BUN_BIN'), ['install', '--frozen-lockfile']],
      runner: [],
      tree: ['node_modules'],
      alsoRuntime: tool('BUN_BIN'),
    },
  ];
}

function duKiB(dir, entries) {
  const present = entries.filter((e) => fs.existsSync(path.join(dir, e)));
  if (present.length === 0) return 0;
  const out = run('du', ['-skc', ...present], { cwd: dir, env: process.env }).stdout.trim().split('\n');
  return Number(out[out.length - 1].split(/\s+/)[0]);
}

// What the install laid out: the names of our packages among its manifests,
// and every package with a lifecycle script.
function installedPackages(dir) {
  const found = [];
  const ours = new Set();
  const walk = (at) => {
    let entries;
    try {
      entries = fs.readdirSync(at, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      const full = path.join(at, e.name);
      if (e.isDirectory() && !e.isSymbolicLink()) walk(full);
      else if (e.name === 'package.json' && /node_modules|unplugged/.test(full)) {
        try {
          const { name, scripts = {} } = JSON.parse(fs.readFileSync(full, 'utf8'));
          if (/^(@fast-argon2\/|fast-argon2$)/.test(name)) ours.add(name.replace('@fast-argon2/', '@…/'));
          const hooks = ['preinstall', 'install', 'postinstall', 'prepare'].filter((h) => scripts[h]);
          if (hooks.length > 0) found.push(`${name} (${hooks.join(', ')})`);
        } catch {
          // not a manifest
        }
      }
    }
  };
  for (const top of ['node_modules', '.yarn']) walk(path.join(dir, top));
  return { scripted: found, ours: [...ours].sort() };
}

// Runs the probe (and on the cold install the known answers) in a project.
function check(dir, pm, env, { expectWasm = false, expectFile = null, answers = true } = {}) {
  const problems = [];
  const runtimes = [[...pm.runner]];
  if (pm.alsoRuntime) runtimes.push([pm.alsoRuntime]);
  for (const runner of runtimes) {
    const [command, ...prefix] = runner.length > 0 ? runner : [process.execPath];
    const label = path.basename(command);
    const probe = run(command, [...prefix, 'probe.js'], { cwd: dir, env, check: false });
    if (probe.status !== 0) {
      problems.push(`${label} probe.js exited ${probe.status}: ${probe.output.trim()}`);
      continue;
    }
    const seen = JSON.parse(probe.stdout.trim().split('\n').pop());
    const fellBack = seen.warnings.filter((w) => w === 'FAST_ARGON2_WASM_FALLBACK').length;
    if (!seen.ok) problems.push(`${label}: the probe's verify failed`);
    if (expectWasm) {
      if (fellBack !== 1 || seen.file) problems.push(`${label}: expected the WebAssembly build with one warning, saw ${probe.stdout.trim()}`);
    } else {
      if (seen.warnings.length > 0 || !seen.file) problems.push(`${label}: expected the native add-on and no warning, saw ${probe.stdout.trim()}`);
      else if (expectFile && seen.file !== expectFile) problems.push(`${label}: loaded ${seen.file}, expected ${expectFile}`);
      else if (!expectFile && !/@fast-argon2[/+]linux-x64(?![-\w])/.test(seen.file)) problems.push(`${label}: loaded ${seen.file}`);
    }
    if (answers) {
      const kat = run(command, [...prefix, 'known-answers.js', vectors], { cwd: dir, env, check: false });
      if (kat.status !== 0) problems.push(`${label} known answers exited ${kat.status}: ${kat.output.trim().slice(-400)}`);
    }
    pm.loaded = seen.file ? (seen.file.match(/@fast-argon2\/[^/]+/) || [path.relative(work, seen.file)])[0] : 'WebAssembly';
  }
  return problems;
}

async function installBoth(pm) {
  const slug = pm.label.replace(/[^a-z0-9]+/gi, '-').toLowerCase();
  const home = path.join(work, `home-${slug}`);
  fs.mkdirSync(home);
  const env = cleanEnv(home);
  const row = { label: pm.label, problems: [] };
  const cold = project(`${slug}-cold`, pm.files);
  const first = run(pm.add[0], pm.add[1], { cwd: cold, env, check: false });
  row.status = first.status;
  row.cold = first.seconds;
  if (first.status !== 0) row.problems.push(`add exited ${first.status}:\n${first.output}`);
  const notice = first.output.split('\n').filter((l) => SCRIPT_NOTICE.test(l));
  if (notice.length > 0) row.problems.push(`a notice about scripts:\n${notice.join('\n')}`);
  if (first.status === 0) row.problems.push(...check(cold, pm, env));
  row.kib = duKiB(cold, pm.tree);
  row.loaded = pm.loaded;
  const { scripted, ours } = installedPackages(cold);
  row.ours = ours;
  row.ran = scripted.length > 0 ? `scripts: ${scripted.join(', ')}` : 'no scripts';
  if (scripted.length > 0) row.problems.push(`packages with lifecycle scripts: ${scripted.join(', ')}`);
  // pnpm holds back young releases as Yarn 4 does, but lets them through by
  // writing an exclusion into the project: worth a word in the table.
  if (/minimumReleaseAgeExclude/.test(first.output)) row.ran += '; wrote minimumReleaseAgeExclude (a release younger than a day)';

  // Warm: the lock file just made, a new project, the cache now full.
  const warm = project(`${slug}-warm`, pm.files);
  for (const file of ['package.json', ...pm.lock]) {
    if (fs.existsSync(path.join(cold, file))) fs.copyFileSync(path.join(cold, file), path.join(warm, file));
    else row.problems.push(`no ${file} after the install`);
  }
  const second = run(pm.frozen[0], pm.frozen[1], { cwd: warm, env, check: false });
  row.warm = second.seconds;
  row.warmStatus = second.status;
  if (second.status !== 0) row.problems.push(`${pm.frozen[1].slice(-2).join(' ')} exited ${second.status}:\n${second.output}`);
  const warmNotice = second.output.split('\n').filter((l) => SCRIPT_NOTICE.test(l));
  if (warmNotice.length > 0) row.problems.push(`a notice about scripts (warm):\n${warmNotice.join('\n')}`);
  if (second.status === 0) row.problems.push(...check(warm, pm, env, { answers: false }));
  console.log(`registry-install: ${pm.label}: ${row.problems.length === 0 ? 'ok' : 'FAILED'}`);
  return row;
}

// npm 11 where no platform package is installed, and with the sources.
function fallbackCases(npm11) {
  const cli = npm11.add[1][0];
  const npx = path.join(path.dirname(cli), 'npx-cli.js');
  const one = (label, args, after) => async () => {
    const slug = label.replace(/[^a-z0-9]+/gi, '-').toLowerCase();
    const home = path.join(work, `home-${slug}`);
    fs.mkdirSync(home);
    const env = cleanEnv(home);
    const dir = project(slug, npm11.files);
    const row = { label, problems: [] };
    const installed = run(process.execPath, [cli, 'install', ...args], { cwd: dir, env, check: false });
    row.status = installed.status;
    row.cold = installed.seconds;
    if (installed.status !== 0) row.problems.push(`install exited ${installed.status}:\n${installed.output}`);
    const notice = installed.output.split('\n').filter((l) => SCRIPT_NOTICE.test(l));
    if (notice.length > 0) row.problems.push(`a notice about scripts:\n${notice.join('\n')}`);
    if (installed.status === 0) row.problems.push(...(await after(dir, env, row)));
    row.kib = duKiB(dir, ['node_modules']);
    const { scripted, ours } = installedPackages(dir);
    row.ours = ours;
    row.ran = row.ran || (scripted.length > 0 ? `scripts: ${scripted.join(', ')}` : 'no scripts');
    if (scripted.length > 0) row.problems.push(`packages with lifecycle scripts: ${scripted.join(', ')}`);
    console.log(`registry-install: ${label}: ${row.problems.length === 0 ? 'ok' : 'FAILED'}`);
    return row;
  };
  const wasm = (dir, env, row) => {
    const problems = check(dir, { runner: [] }, env, { expectWasm: true });
    row.loaded = 'WebAssembly';
    if (fs.existsSync(path.join(dir, 'node_modules', '@fast-argon2'))) {
      problems.push(`installed ${fs.readdirSync(path.join(dir, 'node_modules', '@fast-argon2')).join(' ')}`);
    }
    return problems;
  };
  // A lock file written on another platform (as on a Mac), installed here
  // with `npm ci`: the add-on of this machine, not the one the lock was made with.
  const lockedElsewhere = (dir, env, row) => {
    const laidOut = fs.readdirSync(path.join(dir, 'node_modules', '@fast-argon2'));
    if (laidOut.join() !== 'darwin-arm64') return [`--os=darwin --cpu=arm64 laid out ${laidOut.join(' ')}`];
    const here = path.join(work, 'npm-ci-of-a-darwin-lock');
    fs.mkdirSync(here);
    for (const file of ['package.json', 'package-lock.json', '.npmrc', 'probe.js', 'known-answers.js']) {
      fs.copyFileSync(path.join(dir, file), path.join(here, file));
    }
    const ci = run(process.execPath, [cli, 'ci'], { cwd: here, env, check: false });
    row.warm = ci.seconds;
    row.warmStatus = ci.status;
    if (ci.status !== 0) return [`npm ci of the darwin lock exited ${ci.status}:\n${ci.output}`];
    const problems = check(here, { runner: [] }, env);
    row.loaded = 'npm ci here: @fast-argon2/linux-x64';
    return problems;
  };
  return [
    one(`${npm11.label} --os=darwin --cpu=arm64, then npm ci here`, ['--os=darwin', '--cpu=arm64', 'fast-argon2'], lockedElsewhere),
    one(`${npm11.label} --omit=optional`, ['--omit=optional', 'fast-argon2'], wasm),
    one(`${npm11.label} --os=freebsd --cpu=x64`, ['--os=freebsd', '--cpu=x64', 'fast-argon2'], wasm),
    one(`${npm11.label} + @fast-argon2/source, fast-argon2 build`, ['--omit=optional', 'fast-argon2', `@fast-argon2/source@${version}`], (dir, env, row) => {
      // Built outside the package, named by FAST_ARGON2_BUILD_DIR, then
      // loaded with the variable unset.
      const elsewhere = path.join(work, 'built-elsewhere');
      const build = run(process.execPath, [npx, 'fast-argon2', 'build'], {
        cwd: dir,
        env: { ...env, FAST_ARGON2_BUILD_DIR: elsewhere, CMAKE_BUILD_PARALLELISM: '8' },
        check: false,
      });
      row.ran = `fast-argon2 build (${build.seconds.toFixed(0)} s), asked for`;
      if (build.status !== 0) return [`fast-argon2 build exited ${build.status}:\n${build.output.slice(-2000)}`];
      const problems = check(dir, { runner: [] }, env, { expectFile: path.join(elsewhere, 'fast_argon2.node') });
      row.loaded = `$FAST_ARGON2_BUILD_DIR (unset at run time)`;
      return problems;
    }),
  ];
}

function printTable(rows) {
  const lines = [
    '| install | exit | cold s | warm s (from the lock file) | on disk | ours laid out | loaded | what ran |',
    '|---|---|---|---|---|---|---|---|',
  ];
  for (const r of rows) {
    const size = r.kib >= 1024 ? `${(r.kib / 1024).toFixed(2)} MiB` : `${r.kib} KiB`;
    const warm = r.warm === undefined ? '-' : `${r.warm.toFixed(2)} (exit ${r.warmStatus})`;
    const ours = (r.ours || []).join(' ') || '-';
    lines.push(`| ${r.label} | ${r.status} | ${r.cold.toFixed(2)} | ${warm} | ${size} | ${ours} | ${r.loaded || '-'} | ${r.ran} |`);
  }
  console.log(lines.join('\n'));
}

main()
  .catch((err) => {
    console.error(`registry-install: ${err.message}`);
    process.exitCode = 1;
  })
  .finally(() => {
    if (keep) console.log(`kept ${work}`);
    else fs.rmSync(work, { recursive: true, force: true });
  });
