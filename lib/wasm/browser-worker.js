// The Worker the asynchronous exports run on in browsers and edge runtimes
// that have one. It is made from a Blob holding engine.js and then this file
// (scripts/build-wasm.js writes the text into the inlined assets), so no
// bundler has to follow a worker's URL. It receives the compiled module
// once, then one call at a time.
(() => {
  const engine = globalThis.fastArgon2WasmEngine;
  let runner = null;
  self.onmessage = ({ data }) => {
    if (data.module) {
      runner = engine.createRunner(data.module, (bytes) => crypto.getRandomValues(bytes));
      return;
    }
    engine.answer(runner, data, (message, transfer) => self.postMessage(message, transfer));
  };
})();
