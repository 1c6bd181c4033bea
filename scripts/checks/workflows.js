#!/usr/bin/env node
'use strict';
// The hosted workflows (.github/workflows/*.yml), checked here since no run
// of them happens before they are pushed:
//   - each passes @action-validator/cli (npm; the schema of a workflow),
//     kept in the CI cache at a pinned version;
//   - every repository path a step runs or names (scripts/..., tests/...,
//     .ci/run, a local action) exists, and every `npm run X` is a script of
//     package.json;
//   - no secret but the registry's publish token (NPM_TOKEN), and the OIDC
//     token (id-token: write) only where the release publishes;
//   - ci.yml's test matrix runs on exactly the runners the targets table
//     (CMakePresets.json, scripts/lib/targets.js) names as rows' `hosted`.
//   node scripts/checks/workflows.js [--no-validator]
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const VALIDATOR = '@action-validator/cli';
const VALIDATOR_VERSION = '0.6.0';
const ALLOWED_SECRETS = new Set(['NPM_TOKEN']);
const OIDC_WORKFLOWS = new Set(['release.yml']);

// The text of each step's `run:` (one line, or the block under `run: |`)
// and each `uses:` and `path:` value, with its line number.
function stepTexts(text) {
  const lines = text.split('\n');
  const out = [];
  for (let i = 0; i < lines.length; i += 1) {
    const m = /^(\s*)(?:- )?(run|uses|working-directory):\s*(.*)$/.exec(lines[i]);
    if (!m) continue;
    const [, indent, key, rest] = m;
    if (key === 'run' && /^[|>][-+]?\s*$/.test(rest)) {
      const block = [];
      let j = i + 1;
      for (; j < lines.length; j += 1) {
        const line = lines[j];
        if (line.trim() !== '' && line.length - line.trimStart().length <= indent.length + (lines[i].trimStart().startsWith('- ') ? 2 : 0)) break;
        block.push(line);
      }
      out.push({ key, line: i + 1, text: block.join('\n') });
      i = j - 1;
    } else {
      out.push({ key, line: i + 1, text: rest.replace(/\s+#.*$/, '') });
    }
  }
  return out;
}

// Problems with the repository paths, npm scripts, secrets and OIDC of one
// workflow: `name` its file name, `text` its contents, `exists(relative)`
// whether a path (a glob with *) is in the repository, `scripts` the names
// of package.json's scripts, `topLevel` the repository's top-level entries,
// `runners` (when given) the hosted runners of the targets table.
function checkWorkflow(name, text, { exists, scripts, topLevel, runners }) {
  const problems = [];
  const at = (line, message) => problems.push(`${name}:${line}: ${message}`);
  const tops = [...topLevel].map((t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|');
  const pathPattern = new RegExp(`(?:^|[\\s"'=(<>])((?:\\./)?(?:${tops})(?:/[^\\s"'<>;|&()]*)?)`, 'g');
  for (const step of stepTexts(text)) {
    if (step.key === 'uses') {
      if (step.text.startsWith('./') && !exists(step.text.replace(/^\.\//, ''))) at(step.line, `${step.text} does not exist`);
      continue;
    }
    const runText = step.text.replace(/\$\{?GITHUB_WORKSPACE\}?\/|\$\{\{\s*github\.workspace\s*\}\}\//g, ' ');
    for (const match of runText.matchAll(pathPattern)) {
      let found = match[1].replace(/^\.\//, '').replace(/[.,:]+$/, '');
      if (found.includes('$')) found = found.slice(0, found.indexOf('$')).replace(/\/[^/]*$/, '');
      if (!found.includes('/') && !topLevel.has(found)) continue;
      if (found && !exists(found)) at(step.line, `${found} is not in the repository`);
    }
    for (const match of runText.matchAll(/\bnpm run(?:-script)? ([\w:.-]+)/g)) {
      if (!scripts.has(match[1])) at(step.line, `npm run ${match[1]}: package.json has no such script`);
    }
  }
  text.split('\n').forEach((line, i) => {
    for (const match of line.matchAll(/\bsecrets\.([A-Za-z_][A-Za-z0-9_]*)|secrets\[\s*'([^']+)'\s*\]/g)) {
      const secret = match[1] || match[2];
      if (!ALLOWED_SECRETS.has(secret)) at(i + 1, `secret ${secret}: the workflows use none but ${[...ALLOWED_SECRETS].join(', ')}`);
    }
    if (/\bsecrets\b(?!\.|\[)/.test(line.replace(/#.*$/, '')) && /\$\{\{/.test(line)) at(i + 1, 'the whole secrets context is passed on');
    if (/^\s*secrets:\s*inherit\b/.test(line)) at(i + 1, 'secrets: inherit hands every secret on');
    if (/\bid-token:\s*write\b/.test(line) && !OIDC_WORKFLOWS.has(name)) at(i + 1, 'id-token: write outside the release');
    if (/^\s*pull_request_target\s*:/.test(line)) at(i + 1, 'pull_request_target runs with secrets on code from forks');
  });
  if (runners && name === 'ci.yml') {
    const lines = text.split('\n');
    const at0 = lines.findIndex((line) => /^\s*os:\s*\[/.test(line));
    const os = at0 < 0 ? [] : /\[(.*)\]/.exec(lines[at0])[1].split(',').map((r) => r.trim()).filter(Boolean);
    const want = [...new Set(runners)];
    const missing = want.filter((r) => !os.includes(r));
    const extra = os.filter((r) => !want.includes(r));
    if (missing.length + extra.length > 0) {
      at(at0 + 1, `the test matrix's os is not the targets table's hosted runners (${want.join(', ')}): ${[...missing.map((r) => `${r} missing`), ...extra.map((r) => `${r} named by no row`)].join(', ')}`);
    }
  }
  return problems;
}

function repositoryView() {
  const files = execFileSync('git', ['ls-files', '-co', '--exclude-standard'], { cwd: root, encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);
  const all = new Set(files);
  for (const file of files) {
    const parts = file.split('/');
    for (let n = 1; n < parts.length; n += 1) all.add(parts.slice(0, n).join('/'));
  }
  const glob = (pattern) => new RegExp(`^${pattern.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '[^/]*')}$`);
  const exists = (p) => {
    const clean = p.replace(/\/$/, '');
    return clean.includes('*') ? [...all].some((f) => glob(clean).test(f)) : all.has(clean);
  };
  const topLevel = new Set(files.map((f) => f.split('/')[0]).filter((t) => t !== 'README.md' && !/^[A-Z]/.test(t)));
  const scripts = new Set(Object.keys(JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8')).scripts || {}));
  const runners = require('../lib/targets.js').TARGETS.map((t) => t.hosted).filter(Boolean);
  return { exists, topLevel, scripts, runners };
}

function validator() {
  const cache = process.env.FAST_ARGON2_CI_CACHE || '/var/cache/fast-argon2-ci';
  const dir = path.join(cache, 'npm', `action-validator@${VALIDATOR_VERSION}`);
  const bin = path.join(dir, 'node_modules', '.bin', 'action-validator');
  if (!fs.existsSync(bin)) {
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'package.json'), '{ "private": true }\n');
    execFileSync('npm', ['install', '--silent', '--no-audit', '--no-fund', `${VALIDATOR}@${VALIDATOR_VERSION}`,
      `@action-validator/core@${VALIDATOR_VERSION}`], { cwd: dir, stdio: 'inherit' });
  }
  return bin;
}

module.exports = { checkWorkflow, stepTexts };

if (require.main === module) {
  const dir = path.join(root, '.github', 'workflows');
  const workflows = fs.readdirSync(dir).filter((f) => /\.ya?ml$/.test(f)).sort();
  const view = repositoryView();
  const problems = [];
  const bin = process.argv.includes('--no-validator') ? null : validator();
  for (const name of workflows) {
    const file = path.join(dir, name);
    if (bin) {
      const run = spawnSync(bin, [file], { encoding: 'utf8' });
      if (run.status !== 0) problems.push(`${name}: ${VALIDATOR} rejects it:\n${run.stdout}${run.stderr}`);
    }
    problems.push(...checkWorkflow(name, fs.readFileSync(file, 'utf8'), view));
  }
  if (problems.length > 0) {
    console.error(`workflows: ${problems.length} problems:\n  ${problems.join('\n  ')}`);
    process.exit(1);
  }
  console.log(`workflows: ${workflows.join(', ')} valid${bin ? ` (${VALIDATOR} ${VALIDATOR_VERSION})` : ''}; their paths exist; secrets: ${[...ALLOWED_SECRETS].join(', ')} and OIDC in ${[...OIDC_WORKFLOWS].join(', ')}`);
}
