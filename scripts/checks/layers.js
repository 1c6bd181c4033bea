#!/usr/bin/env node
'use strict';
// The include rule: src/ holds four layers, surface -> bridge -> core ->
// platform, and a file includes only its own layer or lower ones. Operating
// system and CPU headers are included in platform/ only, Node-API headers
// only above core/. core/ keeps its files in rooms by concern (engine/,
// memory/, encoding/), its top level for what they share, at most
// coreTopLevelFiles of them. Prints what it counted and every violation;
// exits 1 on any.
const fs = require('node:fs');
const path = require('node:path');

const src = path.join(__dirname, '..', '..', 'src');
const layers = ['platform', 'core', 'bridge', 'surface']; // lowest first
const systemOnlyInPlatform = /^<(sys\/[^>]+|sched\.h|cpuid\.h|pthread\.h|unistd\.h|fcntl\.h|signal\.h|malloc\.h|mimalloc\.h|windows\.h)>$/;
const coreTopLevelFiles = 20;
const nodeApi = /^<(node_api\.h|js_native_api\.h|node_api_types\.h|js_native_api_types\.h)>$/;

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(full) : /\.(cc|h)$/.test(entry.name) ? [full] : [];
  });
}

const problems = [];
let includes = 0;
let files = 0;
for (const entry of fs.readdirSync(src, { withFileTypes: true })) {
  if (!entry.isDirectory() || !layers.includes(entry.name)) {
    problems.push(`src/${entry.name}: not a layer (${layers.join(', ')})`);
  }
}
const coreTop = fs.readdirSync(path.join(src, 'core'), { withFileTypes: true }).filter((entry) => entry.isFile());
if (coreTop.length > coreTopLevelFiles) {
  problems.push(`src/core: ${coreTop.length} files at its top level (at most ${coreTopLevelFiles}): put a file into the room of its concern`);
}
for (const layer of layers) {
  const rank = layers.indexOf(layer);
  for (const file of filesUnder(path.join(src, layer))) {
    files += 1;
    const where = path.relative(path.join(src, '..'), file);
    fs.readFileSync(file, 'utf8').split('\n').forEach((line, index) => {
      const match = /^\s*#\s*include\s+(["<][^">]+[">])/.exec(line);
      if (!match) return;
      includes += 1;
      const target = match[1];
      const at = `${where}:${index + 1}`;
      if (target.startsWith('"')) {
        const folder = target.slice(1).split('/')[0];
        const targetRank = layers.indexOf(folder);
        if (targetRank < 0) problems.push(`${at}: ${target} is not under a layer`);
        else if (targetRank > rank) problems.push(`${at}: ${layer}/ includes upward ${target}`);
      } else if (systemOnlyInPlatform.test(target) && layer !== 'platform') {
        problems.push(`${at}: ${target} belongs in platform/`);
      } else if (nodeApi.test(target) && rank <= layers.indexOf('core')) {
        problems.push(`${at}: ${layer}/ includes Node-API ${target}`);
      }
    });
  }
}
console.log(`layers: ${files} files, ${includes} includes, ${problems.length} violations`);
for (const problem of problems) console.log(`  ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
