// fast-argon2/wasm on Vercel's Edge Runtime (the edge-runtime package, the
// runtime `next dev` and Vercel's edge functions share): the worker bundled
// with the `edge-light` condition, its `.wasm?module` import made what
// Vercel's build makes of one, a binding to a module compiled outside the
// sandbox; the sandbox itself is left to refuse nothing. Prints the
// worker's answer to the known answers POSTed to it.
//   node edge-runtime.mjs path/to/argon2.json
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { EdgeRuntime, runServer } from 'edge-runtime';

const here = path.dirname(fileURLToPath(import.meta.url));
const vectors = fs.readFileSync(process.argv[2], 'utf8');
const bindings = {};
const wasmModules = {
  name: 'wasm-module-bindings',
  setup(build) {
    build.onResolve({ filter: /\.wasm\?module$/ }, (args) => ({
      path: path.resolve(args.resolveDir, args.path.replace(/\?module$/, '')),
      namespace: 'wasm-binding',
    }));
    build.onLoad({ filter: /.*/, namespace: 'wasm-binding' }, (args) => {
      const name = `wasm_${Object.keys(bindings).length}`;
      bindings[name] = new WebAssembly.Module(fs.readFileSync(args.path));
      return { contents: `export default globalThis[${JSON.stringify(name)}];`, loader: 'js' };
    });
  },
};
const bundled = await esbuild.build({
  stdin: {
    contents: "import worker from './worker.mjs'; addEventListener('fetch', (event) => event.respondWith(worker.fetch(event.request)));",
    resolveDir: here,
  },
  bundle: true,
  format: 'iife',
  platform: 'browser',
  conditions: ['edge-light', 'worker', 'browser'],
  write: false,
  plugins: [wasmModules],
  logLevel: 'warning',
});
const code = bundled.outputFiles[0].text;
for (const mark of ['node:worker_threads', 'createRequire', 'WebAssembly.compile(']) {
  if (code.includes(mark)) throw new Error(`the edge bundle holds ${mark}`);
}
const runtime = new EdgeRuntime({ initialCode: code, extend: (context) => Object.assign(context, bindings) });
const server = await runServer({ runtime, host: '127.0.0.1', port: 0 });
try {
  const response = await fetch(server.url, { method: 'POST', body: vectors });
  process.stdout.write(await response.text());
} finally {
  await server.close();
}
