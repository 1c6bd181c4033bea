'use strict';
// The WebAssembly build's engine, the same file in every host: required as
// CommonJS in Node.js, Bun and by bundlers, imported for its effect in
// browsers and run as the head of the browser Worker's text, where it
// leaves its API on globalThis.fastArgon2WasmEngine. It does what the add-on's bridge
// does: reads the arguments and options with the same rules, messages and
// codes, then runs one operation of the module over a call record in
// linear memory. The module's result-code table gives the messages of the
// computation's failures, so they have one copy. The reading itself is the
// bridge's restated, not src/bridge run inside the module: that would take
// a Node-API for WebAssembly in every bundle (emnapi's runtime is about
// 155 KiB minified, more than both modules), and the bridge's asynchronous
// half needs threads the module does not have. tests/js/wasm.test.js holds
// this reading to the add-on's, case by case.
const engine = (() => {
  // Node-API's status names, by number: the `code` of every error.
  const STATUS_NAMES = [
    'Ok', 'InvalidArg', 'ObjectExpected', 'StringExpected', 'NameExpected', 'FunctionExpected',
    'NumberExpected', 'BooleanExpected', 'ArrayExpected', 'GenericFailure', 'PendingException',
    'Cancelled', 'EscapeCalledTwice', 'HandleScopeMismatch', 'CallbackScopeMismatch', 'QueueFull',
    'Closing', 'BigintExpected', 'DateExpected', 'ArrayBufferExpected', 'DetachableArraybufferExpected',
    'WouldDeadlock', 'NoExternalBuffersAllowed', 'Unknown',
  ];

  // As the add-on makes them: read-only, not enumerable.
  const enumeration = (members) =>
    Object.defineProperties({}, Object.fromEntries(Object.entries(members).map(([k, value]) => [k, { value }])));
  const Algorithm = enumeration({ Argon2d: 0, Argon2i: 1, Argon2id: 2 });
  const Version = enumeration({ V0x10: 0, V0x13: 1 });

  // A failure as a plain value: it crosses to and from a Worker intact and
  // becomes an Error only where the caller sees it.
  const failure = (message, code) => ({ failed: true, message, code });

  function toError(f) {
    const error = new Error(f.message);
    error.code = f.code;
    if (f.name) error.name = f.name;
    return error;
  }

  // The typed-array kind the engine itself reports, which no subclass or
  // Symbol.toStringTag can fake; undefined for anything else.
  const typedArrayKind = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), Symbol.toStringTag).get
  );

  // A view whose ArrayBuffer was transferred away (postMessage,
  // structuredClone) reads as zero bytes; the engine refuses to build a view
  // on a detached buffer, which tells the two apart without newer getters.
  const typedArrayBuffer = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'buffer').get
  );
  function isDetached(view) {
    try {
      new Uint8Array(typedArrayBuffer(view), 0, 0);
      return false;
    } catch {
      return true;
    }
  }
  const DETACHED = "Uint8Array's ArrayBuffer is detached";
  // A fixed-length view whose resizable buffer shrank below its end reads as
  // zero bytes as well; at() validates its receiver and throws on exactly
  // those (and on detached ones, told apart first). An engine without at()
  // has no resizable buffers either.
  const at = Object.getPrototypeOf(Uint8Array.prototype).at;
  const typedArrayAt = typeof at === 'function' ? Function.prototype.call.bind(at) : () => undefined;
  const typedArrayLength = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get
  );
  const OUT_OF_BOUNDS = 'Uint8Array is out of bounds of its ArrayBuffer';
  // The message a view's vanished bytes are refused with, or undefined.
  function vanished(view) {
    if (isDetached(view)) return DETACHED;
    if (typedArrayLength(view) !== 0) return undefined;
    try {
      typedArrayAt(view, 0);
      return undefined;
    } catch {
      return OUT_OF_BOUNDS;
    }
  }

  function typeName(value) {
    if (value === null) return 'Null';
    switch (typeof value) {
      case 'undefined': return 'Undefined';
      case 'boolean': return 'Boolean';
      case 'number': return 'Number';
      case 'string': return 'String';
      case 'symbol': return 'Symbol';
      case 'function': return 'Function';
      case 'object': return 'Object';
      default: return 'Unknown'; // bigint
    }
  }

  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const strictDecoder = new TextDecoder('utf-8', { fatal: true });

  // A password or hashed string: a string's UTF-8 bytes (lone surrogates
  // as U+FFFD), or a copy of a Uint8Array's bytes (a Buffer is one).
  function readByteInput(value) {
    if (typeof value === 'string') return { bytes: encoder.encode(value), text: true };
    if (typedArrayKind(value) === 'Uint8Array') {
      const gone = vanished(value);
      if (gone) throw toError(failure(gone, 'InvalidArg'));
      return { bytes: new Uint8Array(value), text: false };
    }
    throw toError(failure('Value is none of these types `String`, `Uint8Array`, ', 'InvalidArg'));
  }

  function checkText(input) {
    if (input.text) return;
    try {
      strictDecoder.decode(input.bytes);
    } catch {
      throw toError(failure('invalid utf-8 sequence', 'InvalidArg'));
    }
  }

  function readUint32(value, target) {
    if (typeof value !== 'number') {
      return failure(`Failed to convert napi value ${typeName(value)} into ${target}`, 'NumberExpected');
    }
    return { value: target === 'uint32_t' ? value >>> 0 : value | 0 };
  }

  function readEnumeration(value, name, count) {
    const number = readUint32(value, 'int32_t');
    if (number.failed) {
      return failure(`Failed to convert napi value into enum \`${name}\`. ${number.code}, ${number.message}`, number.code);
    }
    if (number.value < 0 || number.value >= count) {
      return failure(`value \`${number.value}\` does not match any variant of enum \`${name}\``, 'InvalidArg');
    }
    return number;
  }

  function readByteArray(value) {
    const kind = typedArrayKind(value);
    if (kind === undefined) {
      const referable = (typeof value === 'object' && value !== null) || typeof value === 'function' || typeof value === 'symbol';
      return failure(referable ? 'Get TypedArray info failed' : 'Failed to create reference from TypedArray', 'InvalidArg');
    }
    if (kind !== 'Uint8Array') return failure(`Expected Uint8Array, got ${kind}`, 'InvalidArg');
    const gone = vanished(value);
    if (gone) return failure(gone, 'InvalidArg');
    return { value };
  }

  const KEYS = [
    ['memoryCost', (v) => readUint32(v, 'uint32_t')],
    ['timeCost', (v) => readUint32(v, 'uint32_t')],
    ['outputLen', (v) => readUint32(v, 'uint32_t')],
    ['parallelism', (v) => readUint32(v, 'uint32_t')],
    ['algorithm', (v) => readEnumeration(v, 'Algorithm', 3)],
    ['version', (v) => readEnumeration(v, 'Version', 2)],
    ['secret', readByteArray],
    ['salt', readByteArray],
  ];

  // The keys in their fixed order, getters run once each; the first bad one
  // ends the read. Undefined or null is no options; any other value is read
  // through its wrapper. `secret` and `salt` are copied at the end, after
  // every getter has run, so what is hashed is what they hold then.
  function readOptions(options) {
    const values = {};
    if (options === undefined || options === null) return values;
    for (const [key, convert] of KEYS) {
      const property = Object(options)[key];
      if (property === undefined) continue;
      const converted = convert(property);
      if (converted.failed) throw toError(failure(`${converted.message} on Options.${key}`, converted.code));
      values[key] = converted.value;
    }
    // A later getter may have detached or shrunk what an earlier one returned.
    for (const key of ['secret', 'salt']) {
      if (!values[key]) continue;
      const gone = vanished(values[key]);
      if (gone) throw toError(failure(`${gone} on Options.${key}`, 'InvalidArg'));
      values[key] = new Uint8Array(values[key]);
    }
    return values;
  }

  // The arguments of hash and hashRaw, read and copied: a plain object,
  // which may be posted to a Worker.
  function readHashCall(password, options) {
    const input = readByteInput(password);
    const values = readOptions(options);
    stillThere(password);
    return { password: input.bytes, options: values };
  }

  // An option getter may have detached or shrunk a view already copied: what
  // the add-on, which copies it only after the options, refuses.
  function stillThere(value) {
    if (typedArrayKind(value) !== 'Uint8Array') return;
    const gone = vanished(value);
    if (gone) throw toError(failure(gone, 'InvalidArg'));
  }

  // Verification's: the password may be any bytes, as for hashing; only the
  // stored string must be text.
  function readVerifyCall(hashed, password, options) {
    const encoded = readByteInput(hashed);
    const input = readByteInput(password);
    const values = readOptions(options);
    stillThere(hashed);
    stillThere(password);
    checkText(encoded);
    return { encoded: encoded.bytes, password: input.bytes, options: values };
  }

  // The WASI functions the module imports: entropy, the clocks, and stderr
  // for the diagnostic of a fatal fault. There are no files.
  function wasiImports(memory, fillRandom) {
    const EBADF = 8;
    const ESPIPE = 70;
    const started = Date.now();
    const now = typeof performance === 'object' ? () => performance.now() : () => Date.now() - started;
    return {
      random_get(pointer, length) {
        fillRandom(new Uint8Array(memory().buffer, pointer, length));
        return 0;
      },
      clock_time_get(id, _precision, out) {
        const ms = id === 0 ? Date.now() : now();
        new DataView(memory().buffer).setBigUint64(out, BigInt(Math.round(ms * 1e6)), true);
        return 0;
      },
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memory().buffer);
        let text = '';
        let total = 0;
        for (let i = 0; i < count; i++) {
          const base = view.getUint32(iovs + 8 * i, true);
          const length = view.getUint32(iovs + 8 * i + 4, true);
          text += decoder.decode(new Uint8Array(memory().buffer, base, length));
          total += length;
        }
        if (fd === 2 && text.trim() !== '') console.error(text.trimEnd());
        view.setUint32(written, total, true);
        return 0;
      },
      fd_close: () => EBADF,
      fd_seek: () => ESPIPE,
    };
  }

  // A module without SIMD instructions of its own: i32x4.splat of 0,
  // dropped. It validates exactly where 128-bit SIMD exists.
  const SIMD_PROBE = new Uint8Array([
    0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0, 10, 9, 1, 7, 0, 65, 0, 253, 17, 26, 11,
  ]);
  const MODULE_FILES = { simd: 'fast_argon2.wasm', portable: 'fast_argon2_nosimd.wasm' };

  function moduleFile(validate = (bytes) => WebAssembly.validate(bytes)) {
    return validate(SIMD_PROBE) ? MODULE_FILES.simd : MODULE_FILES.portable;
  }

  // Option bits and the record's layout: src/surface/wasm/call_record.h.
  const RECORD_WORDS = 18;
  const OPTION_WORDS = [
    ['memoryCost', 1], ['timeCost', 2], ['outputLen', 3], ['parallelism', 4], ['algorithm', 5], ['version', 6],
  ];
  const SECRET_BIT = 1 << 6;
  const SALT_BIT = 1 << 7;
  const MEMORY_ALLOCATION_ERROR = -22;

  // Linear memory never shrinks, and growing it again costs a page fault per
  // 4 KiB touched, so an instance is kept with the memory it grew to while
  // the calls keep needing it. It is dropped (the next call starts a fresh
  // one from the compiled module) after IDLE_MS without a call, or when it
  // holds more than twice what the last KEEP_CALLS calls needed plus
  // SLACK_BYTES: a much larger hash that was a one-off. A call's need is its
  // memory cost, the default one when none is given, or a stored string's
  // m=, as the module reads them (argon2_memory_cost).
  const KEEP_CALLS = 4;
  const SLACK_BYTES = 16 * 1024 * 1024;
  const IDLE_MS = 5000;

  // A timer that never keeps a Node.js process (or Worker thread) alive.
  function idleTimer(callback, ms) {
    const timer = setTimeout(callback, ms);
    if (timer !== null && typeof timer === 'object' && typeof timer.unref === 'function') timer.unref();
    else if (typeof Deno === 'object' && Deno !== null && typeof Deno.unrefTimer === 'function') Deno.unrefTimer(timer);
    return timer;
  }

  // What the module asks of its host before it takes working memory: the
  // figures the add-on reads for itself (src/platform/wasm/memory_limits.cc).
  // `readMemory` returns them in bytes, null where unknown; without it (a
  // browser) all are unknown, and only linear memory's ceiling holds.
  //
  // An instance dropped for its grown memory holds that memory until the
  // engine collects it, which it does when a fresh one grows under memory
  // pressure. Until then the resident set shows it, and it is reported as
  // reclaimable: what the process holds beyond the memory of the live
  // instance and beyond what it held when no dropped instance was left
  // (`baseline`), read afresh each time, so it is never more than is
  // resident.
  const UNKNOWN = 0xffffffffffffffffn;
  const HOST_MEMORY_FIELDS = ['cgroupBytes', 'cgroupRoomBytes', 'availableBytes', 'physicalBytes', 'residentBytes', 'reclaimableBytes'];
  function hostImports(memory, readMemory, instances) {
    return {
      host_memory(pointer) {
        let reading = {};
        try {
          if (readMemory) reading = { ...readMemory() };
        } catch {
          // nothing known
        }
        const live = memory().buffer.byteLength;
        const resident = reading.residentBytes;
        if (typeof resident === 'number') {
          if (instances.uncollected <= 1) instances.baseline = resident - live;
          else if (instances.baseline !== null) reading.reclaimableBytes = Math.max(0, resident - live - instances.baseline);
        }
        const view = new DataView(memory().buffer);
        HOST_MEMORY_FIELDS.forEach((field, i) => {
          const bytes = reading[field];
          const known = typeof bytes === 'number' && bytes >= 0 && Number.isSafeInteger(Math.floor(bytes));
          view.setBigUint64(pointer + 8 * i, known ? BigInt(Math.floor(bytes)) : UNKNOWN, true);
        });
      },
    };
  }

  // The runner's instances the engine has not collected yet, the live one
  // included.
  function instanceCount() {
    const count = { uncollected: 0, baseline: null };
    const registry = typeof FinalizationRegistry === 'function' ? new FinalizationRegistry(() => count.uncollected--) : null;
    count.started = (exports) => {
      // Without a registry nothing is known to be collected: never reclaimable.
      if (registry === null) return;
      registry.register(exports.memory, null);
      count.uncollected++;
    };
    return count;
  }

  // Runs operations on instances of one compiled module, one at a time.
  // Each result is { value } or a failure. `readMemory` is the host's memory
  // reading (hostImports); `idleMs` shortens the idle time for tests.
  function createRunner(module, fillRandom, { idleMs = IDLE_MS, readMemory = null } = {}) {
    let instance = null;
    const instances = instanceCount();
    let needs = [];
    let idle = null;
    // Starts counted from here: what a test reads to see instances kept.
    let starts = 0;

    function drop() {
      instance = null;
      needs = [];
    }

    function start() {
      let exports = null;
      const imports = {
        wasi_snapshot_preview1: wasiImports(() => exports.memory, fillRandom),
        fast_argon2: hostImports(() => exports.memory, readMemory, instances),
      };
      exports = new WebAssembly.Instance(module, imports).exports;
      instances.started(exports);
      exports._initialize();
      starts++;
      return exports;
    }

    function resultFailure(exports, code) {
      const message = decoder.decode(
        new Uint8Array(exports.memory.buffer, exports.argon2_result_message(code), exports.argon2_result_message_length(code))
      );
      return failure(message, STATUS_NAMES[exports.argon2_result_status(code)] || 'Unknown');
    }

    function run(operation, call) {
      if (idle !== null) clearTimeout(idle);
      idle = null;
      if (instance === null) instance = start();
      // Nothing until the module has read the call.
      needs.push(0);
      if (needs.length > KEEP_CALLS) needs.shift();
      const exports = instance;
      const held = [];
      // Copies bytes into zeroed storage the module wipes when released.
      const place = (bytes) => {
        const pointer = exports.argon2_alloc(bytes.length);
        if (pointer === 0) return 0;
        held.push([pointer, bytes.length]);
        new Uint8Array(exports.memory.buffer, pointer, bytes.length).set(bytes);
        return pointer;
      };
      try {
        const record = place(new Uint8Array(4 * RECORD_WORDS));
        if (record === 0) return resultFailure(exports, MEMORY_ALLOCATION_ERROR);
        const words = [];
        let present = 0;
        const o = call.options;
        OPTION_WORDS.forEach(([key, at], bit) => {
          if (o[key] !== undefined) {
            present |= 1 << bit;
            words[at] = o[key];
          }
        });
        const fields = [
          [o.secret, 7, SECRET_BIT],
          [o.salt, 9, SALT_BIT],
          [call.password, 11, 0],
          [call.encoded, 13, 0],
        ];
        for (const [bytes, at, bit] of fields) {
          if (bytes === undefined) continue;
          const pointer = place(bytes);
          if (pointer === 0) return resultFailure(exports, MEMORY_ALLOCATION_ERROR);
          present |= bit;
          words[at] = pointer;
          words[at + 1] = bytes.length;
        }
        words[0] = present;
        const view = new DataView(exports.memory.buffer);
        for (let i = 0; i < RECORD_WORDS; i++) view.setUint32(record + 4 * i, words[i] >>> 0, true);
        needs[needs.length - 1] = (exports.argon2_memory_cost(record) >>> 0) * 1024;

        const code = exports[operation](record);
        if (code !== 0) return resultFailure(exports, code);
        const after = new DataView(exports.memory.buffer);
        if (operation === 'argon2_verify') return { value: after.getUint32(record + 68, true) === 1 };
        if (operation === 'argon2_check_options') return { value: true };
        if (operation === 'argon2_read_stored') {
          const word = (i) => after.getUint32(record + 4 * i, true);
          return {
            value: {
              algorithm: word(5),
              version: word(6),
              memoryCost: word(1),
              timeCost: word(2),
              parallelism: word(4),
              saltLength: word(10),
              outputLen: word(16),
            },
          };
        }
        const output = after.getUint32(record + 60, true);
        const length = after.getUint32(record + 64, true);
        const bytes = new Uint8Array(exports.memory.buffer, output, length).slice();
        exports.argon2_release(output, length);
        return { value: operation === 'argon2_hash_raw' ? bytes : decoder.decode(bytes) };
      } catch (error) {
        // A trap leaves the instance in no known state.
        drop();
        throw error;
      } finally {
        if (instance !== null) {
          for (const [pointer, length] of held) exports.argon2_release(pointer, length);
          if (exports.memory.buffer.byteLength > 2 * Math.max(...needs) + SLACK_BYTES) drop();
          else idle = idleTimer(drop, idleMs);
        }
        call.password.fill(0);
        if (call.options.secret) call.options.secret.fill(0);
      }
    }

    // The block kernel the module computes with: "simd128" or "portable".
    function blockKernel() {
      if (instance === null) instance = start();
      const memory = new Uint8Array(instance.memory.buffer);
      const at = instance.argon2_block_kernel();
      return decoder.decode(memory.subarray(at, memory.indexOf(0, at)));
    }

    return {
      blockKernel,
      // The current instance's linear memory, null between instances: what
      // a test searches for bytes that should have been wiped.
      linearMemory: () => (instance === null ? null : instance.memory.buffer),
      instancesStarted: () => starts,
      hashRaw: (call) => run('argon2_hash_raw', call),
      hash: (call) => run('argon2_hash_encoded', call),
      verify: (call) => run('argon2_verify', call),
      // Questions that compute nothing (lib/core-answers.js): a stored
      // string's reading, and whether options pass the parameter limits.
      readStored: (call) => run('argon2_read_stored', call),
      checkOptions: (call) => run('argon2_check_options', call),
    };
  }

  // The synchronous exports over a runner, on the calling thread. toBytes
  // makes the raw hash's result type (a Buffer in Node.js).
  function syncExports(runner, toBytes = (bytes) => bytes) {
    const settle = (result) => {
      if (result.failed) throw toError(result);
      return result.value;
    };
    return {
      hashRawSync: (password, options) => toBytes(settle(runner.hashRaw(readHashCall(password, options)))),
      hashSync: (password, options) => settle(runner.hash(readHashCall(password, options))),
      verifySync: (hashed, password, options) => settle(runner.verify(readVerifyCall(hashed, password, options))),
    };
  }

  const cancellation = () => ({ ...failure('AbortError', 'Cancelled'), name: 'AbortError' });

  // The asynchronous exports over `post(kind, call)`, which runs one call
  // elsewhere (a Worker) and resolves with its result. Calls run one at a
  // time in the order made; a call whose signal fires while it still waits
  // is rejected with the cancellation error and never runs. As with the
  // add-on, the signal's "onabort" is replaced, and its `aborted` flag is
  // not looked at.
  function asyncExports(post, toBytes = (bytes) => bytes) {
    const queue = [];
    const waiting = new WeakMap(); // signal -> its calls still queued
    let running = false;

    function pump() {
      if (running || queue.length === 0) return;
      const job = queue.shift();
      job.queued = false;
      running = true;
      post(job.kind, job.call).then(
        (result) => {
          running = false;
          if (result.failed) job.reject(toError(result));
          else job.resolve(job.kind === 'hashRaw' ? toBytes(result.value) : result.value);
          pump();
        },
        (error) => {
          running = false;
          job.reject(error);
          pump();
        }
      );
    }

    // Undefined or null is no signal; a primitive cannot carry the calls'
    // list, as the add-on cannot wrap one.
    function watch(signal, job) {
      if (signal === undefined || signal === null) return;
      if (Object(signal) !== signal) throw toError(failure('Wrap AbortSignal failed', 'InvalidArg'));
      let jobs = waiting.get(signal);
      if (jobs === undefined) {
        jobs = [];
        waiting.set(signal, jobs);
      }
      jobs.push(job);
      // A frozen signal keeps its handler, as a failed property write leaves
      // the add-on's call alone; a setter that throws ends the call.
      Reflect.set(signal, 'onabort', () => {
        for (const queued of jobs.splice(0)) {
          if (!queued.queued) continue;
          queue.splice(queue.indexOf(queued), 1);
          queued.queued = false;
          queued.reject(toError(cancellation()));
        }
      });
    }

    function submit(kind, call, signal) {
      const job = { kind, call, queued: true };
      const promise = new Promise((resolve, reject) => {
        job.resolve = resolve;
        job.reject = reject;
      });
      watch(signal, job);
      queue.push(job);
      pump();
      return promise;
    }

    return {
      hashRaw: (password, options, signal) => submit('hashRaw', readHashCall(password, options), signal),
      hash: (password, options, signal) => submit('hash', readHashCall(password, options), signal),
      verify: (hashed, password, options, signal) =>
        submit('verify', readVerifyCall(hashed, password, options), signal),
    };
  }

  // Every export over one compiled module on the calling thread, for hosts
  // with no Worker (edge runtimes): the asynchronous forms run there too,
  // one at a time, each after the current task.
  function sameThreadExports(module, fillRandom) {
    let runner = null;
    const run = (kind, call) => (runner ??= createRunner(module, fillRandom))[kind](call);
    const sync = syncExports({
      hashRaw: (call) => run('hashRaw', call),
      hash: (call) => run('hash', call),
      verify: (call) => run('verify', call),
    });
    const later = asyncExports((kind, call) => Promise.resolve().then(() => run(kind, call)));
    return { hash: later.hash, Version, verify: later.verify, hashRaw: later.hashRaw, Algorithm, ...sync };
  }

  // A Worker's side: runs one posted call on the runner and replies with
  // its result or failure, handing the raw hash's bytes over.
  function answer(runner, { id, kind, call }, reply) {
    let result;
    try {
      result = runner[kind](call);
    } catch (error) {
      result = failure(String(error && error.message), 'GenericFailure');
    }
    const transfer = result.value instanceof Uint8Array ? [result.value.buffer] : [];
    reply({ id, result }, transfer);
  }

  return {
    Algorithm,
    Version,
    moduleFile,
    answer,
    createRunner,
    syncExports,
    asyncExports,
    sameThreadExports,
    toError,
  };
})();

if (typeof module === 'object' && module !== null && module.exports) module.exports = engine;
else globalThis.fastArgon2WasmEngine = engine;
