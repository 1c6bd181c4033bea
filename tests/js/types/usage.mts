// How TypeScript users see the package from an ES module. Each line after an
// expect-error directive must fail to type-check; tsc reports it if it passes.
import addon, {
  Algorithm,
  Version,
  hash,
  hashRaw,
  hashRawSync,
  hashSync,
  verify,
  verifySync,
  HashTask,
  type Argon2Error,
  type AbortError,
  type ErrorCode,
  type Options,
} from 'fast-argon2';
import helpers, { needsRehash, profiles, verifyGuarded, calibrate, GUARD_DEFAULTS, fromArgon2Options, info } from 'fast-argon2/helpers';

// Results.
const encoded: string = hashSync('password');
const raw: Buffer = hashRawSync(new Uint8Array([1, 2, 3]), { outputLen: 16 });
const ok: boolean = verifySync(encoded, 'password', { secret: Buffer.from('pepper') });
const pending: Promise<string> = hash('password', { memoryCost: 65536 }, AbortSignal.timeout(100));
const pendingRaw: Promise<Buffer> = hashRaw('password', null, null);
const pendingOk: Promise<boolean> = verify(encoded, 'password', undefined, new AbortController().signal);

// The default import is the same exports object.
const same: typeof hashSync = addon.hashSync;

// Every option key, with the enumeration members as values and as types.
const everyKey: Options = {
  memoryCost: 19456,
  timeCost: 2,
  outputLen: 32,
  parallelism: 1,
  algorithm: Algorithm.Argon2id,
  version: Version.V0x13,
  secret: new Uint8Array(32),
  salt: Buffer.alloc(16),
};
const id: Algorithm.Argon2id = Algorithm.Argon2id;
const d: 0 = Algorithm.Argon2d;
const i: Algorithm = 1;
const v10: Version.V0x10 = Version.V0x10;
const v13: 1 = Version.V0x13;

// Errors.
async function handle(): Promise<void> {
  try {
    await hash('password', everyKey);
  } catch (e) {
    const err = e as Argon2Error;
    const code: ErrorCode = err.code;
    if (code === 'Cancelled') {
      const abort = err as AbortError;
      const name: 'AbortError' = abort.name;
      void name;
    }
    // @ts-expect-error not a status name
    const wrong: ErrorCode = 'EINVAL';
    void wrong;
  }
}

// Helpers.
const stale: boolean = needsRehash(encoded, profiles.rfc9106Second);
const guarded: Promise<boolean> = verifyGuarded(encoded, 'password', { maxMemoryCost: 65536, secret: new Uint8Array(8) });
const guardedDefaults: Promise<boolean> = verifyGuarded(encoded, 'password');
const raised: boolean = helpers.verifyGuardedSync(encoded, 'password', {
  maxOutputLen: 64,
  maxEncodedLength: 2 * GUARD_DEFAULTS.maxEncodedLength,
});
const calibrated: Promise<number> = calibrate(250).then((c) => c.options.memoryCost + c.ms);
const alsoStale: boolean = helpers.needsRehash(encoded, { timeCost: 3 });
const translated: Options = fromArgon2Options({ type: 1, version: 0x13, hashLength: 32, memoryCost: 65536, raw: false });
const pool: number = info().workerPool.size;
const kernel: string | null = info().kernel.name;
const sized: number = info({ memoryCost: 65536, parallelism: 4 }).workerPool.suggested + info().memory.roomBytes;
const capped: Promise<number> = calibrate(250, { maxTimeCost: 8, maxMemoryCost: 65536 }).then((c) => c.options.timeCost);

// Misuse that must not compile.
// @ts-expect-error the guard's limit on memory is maxMemoryCost; the stored string sets memoryCost
verifyGuarded(encoded, 'password', { memoryCost: 65536 });
// @ts-expect-error calibrate's runs per candidate are samples
calibrate(250, { sample: 3 });
// @ts-expect-error the salt is a Uint8Array only, never a string
hashSync('password', { salt: 'saltsalt' });
// @ts-expect-error the secret is a Uint8Array only
hashSync('password', { secret: 'pepper' });
// @ts-expect-error no such option
hashSync('password', { memory: 65536 });
// @ts-expect-error algorithm 3 does not exist
hashSync('password', { algorithm: 3 });
// @ts-expect-error the version is a position (0 or 1), not 19
hashSync('password', { version: 19 });
// @ts-expect-error a password is a string or bytes, not a number
hashSync(1234);
// @ts-expect-error the synchronous forms take no signal
hashSync('password', {}, AbortSignal.timeout(1));
// @ts-expect-error verify needs the password
verifySync(encoded);
// @ts-expect-error hash resolves to a string, not a Buffer
const notBuffer: Promise<Buffer> = hash('password');
// @ts-expect-error the task classes cannot be constructed
new HashTask();
// @ts-expect-error enumeration members are read-only
Algorithm.Argon2id = 0;
// @ts-expect-error the guard limits are numbers
verifyGuarded(encoded, 'password', { maxMemoryCost: '64 MiB' });
// @ts-expect-error a misspelt limit is no limit, so it does not compile
verifyGuarded(encoded, 'password', { maxTimecost: 4 });
// @ts-expect-error the defaults are read-only
GUARD_DEFAULTS.maxTimeCost = 1000;
// @ts-expect-error verify reads its costs from the stored string, never from options
verifySync(encoded, 'password', { memoryCost: 65536 });
// @ts-expect-error the same for the asynchronous form
verify(encoded, 'password', { timeCost: 3 });
// @ts-expect-error the guard's limit is maxMemoryCost; memoryCost would limit nothing
verifyGuarded(encoded, 'password', { memoryCost: 65536 });
// @ts-expect-error raw: true is hashRaw here, not an option
fromArgon2Options({ raw: true });
// @ts-expect-error associated data has no equivalent
fromArgon2Options({ associatedData: Buffer.from('x') });
// @ts-expect-error argon2's version is the number 0x13, not a position
fromArgon2Options({ version: 1 });

void [raw, ok, pending, pendingRaw, pendingOk, same, id, d, i, v10, v13, handle, stale, guarded, guardedDefaults, raised, calibrated, alsoStale, translated, pool, kernel, notBuffer];
