'use strict';
// scripts/checks/workflows.js holds the hosted workflows to the repository
// before any hosted run: a step that runs a path that is not there, an npm
// script that does not exist, a secret beyond the publish token, or the OIDC
// token outside the release must each be found. A checker that finds
// nothing would pass every workflow, so each fault is planted in a small
// workflow of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { checkWorkflow } = require('../../scripts/checks/workflows.js');

const repository = {
  exists: (p) => ['scripts', 'scripts/ci', 'scripts/ci/known-answers.js', 'tests', 'tests/js', 'tests/js/a.test.js', '.ci', '.ci/run'].includes(p) ||
    (p === 'tests/js/*.test.js'),
  topLevel: new Set(['scripts', 'tests', '.ci', 'lib']),
  scripts: new Set(['test', 'prebuild']),
};
const workflow = (steps, { permissions = '' } = {}) =>
  `name: t\non: push\njobs:\n  a:\n    runs-on: ubuntu-24.04\n${permissions}    steps:\n${steps}`;

test('workflows: each planted fault is found, at its line, and a sound workflow passes', () => {
  const cases = [
    ['sound', workflow('      - run: bash .ci/run\n      - run: |\n          npm run test\n          node --test tests/js/*.test.js\n          node "$GITHUB_WORKSPACE/scripts/ci/known-answers.js"\n'), 'ci.yml', []],
    ['a script that is not there', workflow('      - run: bash scripts/ci/gone.sh\n'), 'ci.yml', [/ci\.yml:7: scripts\/ci\/gone\.sh is not in/]],
    ['a missing path inside a block', workflow('      - name: x\n        run: |\n          cd somewhere\n          node $GITHUB_WORKSPACE/scripts/ci/nope.js arg\n'), 'ci.yml', [/ci\.yml:8: scripts\/ci\/nope\.js/]],
    ['a glob that matches nothing', workflow('      - run: node --test tests/js/*.test.mjs\n'), 'ci.yml', [/tests\/js\/\*\.test\.mjs is not in/]],
    ['a local action that is not there', workflow('      - uses: ./.github/actions/setup\n'), 'ci.yml', [/\.\/\.github\/actions\/setup does not exist/]],
    ['an npm script that does not exist', workflow('      - run: npm run pack:everything\n'), 'ci.yml', [/npm run pack:everything: package\.json has no such script/]],
    ['another secret', workflow('      - run: echo\n        env:\n          T: ${{ secrets.DEPLOY_KEY }}\n'), 'release.yml', [/secret DEPLOY_KEY/]],
    ['every secret handed on', workflow('      - run: echo\n        env:\n          T: ${{ toJSON(secrets) }}\n'), 'ci.yml', [/the whole secrets context/]],
    ['the OIDC token outside the release', workflow('      - run: echo\n', { permissions: '    permissions:\n      id-token: write\n' }), 'ci.yml', [/id-token: write outside the release/]],
    ['the publish token and OIDC in the release', workflow('      - run: npm publish\n        env:\n          NODE_AUTH_TOKEN: ${{ secrets.NPM_TOKEN }}\n', { permissions: '    permissions:\n      id-token: write\n' }), 'release.yml', []],
  ];
  // ci.yml's test matrix against the targets table's hosted runners.
  const matrix = (os) => workflow(`      - run: echo\n`).replace('    runs-on: ubuntu-24.04\n', `    strategy:\n      matrix:\n        os: [${os}]\n    runs-on: x\n`);
  const hosted = { ...repository, runners: ['ubuntu-24.04', 'macos-15', 'ubuntu-24.04'] };
  cases.push(
    ['the matrix runs where the table says', matrix('macos-15, ubuntu-24.04'), 'ci.yml', [], hosted],
    ['a hosted row the matrix leaves out, a runner of no row', matrix('ubuntu-24.04, windows-2022'), 'ci.yml', [/ci\.yml:7: .*macos-15 missing, windows-2022 named by no row/], hosted],
  );
  for (const [label, text, name, expected, view = repository] of cases) {
    const problems = checkWorkflow(name, text, view);
    assert.equal(problems.length, expected.length, `${label}: ${problems.join('; ')}`);
    expected.forEach((pattern, i) => assert.match(problems[i], pattern, label));
  }
});
