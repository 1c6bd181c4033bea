'use strict';
// A hand-written SVG bar chart of one run: one group per row, one bar per
// library. Rows differ by orders of magnitude (8 KiB against 256 MiB), so
// each group is scaled to its own largest bar and every bar carries its value.
const fs = require('node:fs');
const { formatNumber, runs } = require('./report');
const { OURS } = require('./targets');

const COLORS = { 'fast-argon2': '#d9480f', argon2: '#1c7ed6', 'sodium-native': '#2f9e44', 'hash-wasm': '#7048e8' };
const FALLBACK_COLOR = '#868e96';

const WIDTH = 960;
const LEFT = 24;
const NAME_WIDTH = 130;
const BAR_X = LEFT + NAME_WIDTH;
const BAR_MAX = 560;
const BAR_HEIGHT = 16;
const BAR_GAP = 5;
const GROUP_TITLE = 24;
const GROUP_GAP = 16;
const HEADER = 118;

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);
}

function text(x, y, content, attrs = '') {
  return `<text x="${x}" y="${y}"${attrs ? ` ${attrs}` : ''}>${escapeXml(content)}</text>`;
}

function header(result) {
  const m = result.machine;
  const s = result.settings;
  const libs = result.libraries;
  const lines = [
    text(LEFT, 30, 'fast-argon2 and its peers: Argon2id v0x13, 32-byte tag, fresh salt per call', 'class="title"'),
    text(LEFT, 50, `${m.cpuModel}, ${m.cores} cores, kernel ${m.kernel.name}; node ${m.node}; ${result.date.slice(0, 10)}`, 'class="sub"'),
    text(LEFT, 68, `medians of ${runs(s.repeats)} (fewer for the largest row); each group has its own scale; ratios are ours / peer`, 'class="sub"'),
  ];
  let x = LEFT;
  for (const lib of libs) {
    const label = lib.available ? `${lib.key} ${lib.version}` : `${lib.key} (unavailable)`;
    lines.push(`<rect x="${x}" y="84" width="12" height="12" fill="${COLORS[lib.key] || FALLBACK_COLOR}"/>`);
    lines.push(text(x + 17, 95, label, 'class="label"'));
    x += 30 + label.length * 7;
  }
  return lines;
}

function groupTitle(row) {
  const direction = row.better === 'higher' ? 'higher is better' : 'lower is better';
  return `${row.label}: ${row.unit}, ${direction}`;
}

function barLabel(row, key, cell) {
  const value = `${formatNumber(cell.value)} ${row.unit}`;
  const ratio = row.ratios[key];
  return key !== OURS && ratio !== undefined ? `${value}   (ours ${ratio >= 10 ? ratio.toFixed(1) : ratio.toFixed(2)}x)` : value;
}

function group(row, keys, top) {
  const values = keys.map((key) => row.cells[key]).filter((c) => c && c.status === 'ok').map((c) => c.value);
  const scale = values.length > 0 ? BAR_MAX / Math.max(...values) : 0;
  const parts = [text(LEFT, top + 15, groupTitle(row), 'class="group"')];
  keys.forEach((key, i) => {
    const y = top + GROUP_TITLE + i * (BAR_HEIGHT + BAR_GAP);
    const cell = row.cells[key];
    parts.push(text(LEFT + 8, y + 12, key, 'class="label"'));
    if (cell && cell.status === 'ok') {
      const width = Math.max(1, cell.value * scale);
      parts.push(`<rect x="${BAR_X}" y="${y}" width="${width.toFixed(1)}" height="${BAR_HEIGHT}" fill="${COLORS[key] || FALLBACK_COLOR}"/>`);
      parts.push(text(BAR_X + width + 6, y + 12, barLabel(row, key, cell), 'class="value"'));
    } else {
      const why = cell ? (cell.status === 'n/a' && cell.note ? `n/a (${cell.note})` : cell.status) : 'not run';
      parts.push(text(BAR_X, y + 12, why, 'class="missing"'));
    }
  });
  return parts;
}

function groupHeight(keys) {
  return GROUP_TITLE + keys.length * (BAR_HEIGHT + BAR_GAP) + GROUP_GAP;
}

function renderSvg(result) {
  const keys = result.libraries.map((lib) => lib.key);
  const body = header(result);
  let top = HEADER;
  for (const row of result.rows) {
    body.push(...group(row, keys, top));
    top += groupHeight(keys);
  }
  const style = [
    'text { font-family: "DejaVu Sans", Verdana, Arial, sans-serif; fill: #212529; }',
    '.title { font-size: 17px; font-weight: bold; }',
    '.sub { font-size: 12px; fill: #495057; }',
    '.group { font-size: 13px; font-weight: bold; }',
    '.label { font-size: 12px; }',
    '.value { font-size: 12px; }',
    '.missing { font-size: 12px; fill: #868e96; font-style: italic; }',
  ].join('\n    ');
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${top}" viewBox="0 0 ${WIDTH} ${top}">`,
    `  <style>\n    ${style}\n  </style>`,
    `  <rect width="100%" height="100%" fill="#ffffff"/>`,
    ...body.map((line) => `  ${line}`),
    '</svg>',
    '',
  ].join('\n');
}

function writeSvg(file, result) {
  fs.writeFileSync(file, renderSvg(result));
}

module.exports = { renderSvg, writeSvg };
