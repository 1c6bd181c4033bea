// fast-argon2/wasm in a browser project: lib "dom", no @types/node, strict,
// the declarations checked too. Raw hashes are plain Uint8Arrays.
import { Algorithm, Version, hash, hashRaw, hashRawSync, hashSync, verify, verifySync, type Argon2Error, type Options } from 'fast-argon2/wasm';

const options: Options = { algorithm: Algorithm.Argon2id, version: Version.V0x13, salt: crypto.getRandomValues(new Uint8Array(16)) };
const encoded: Promise<string> = hash('pw', options, new AbortController().signal);
const raw: Promise<Uint8Array> = hashRaw(new TextEncoder().encode('pw'), { outputLen: 16 });
const rawSync: Uint8Array = hashRawSync('pw', null);
const text: string = hashSync('pw');
const checked: Promise<boolean> = verify(text, 'pw', { secret: new Uint8Array(8) });
const checkedSync: boolean = verifySync(text, 'pw');
const code = (error: Argon2Error): string => error.code;

// @ts-expect-error a raw hash is not a string
const wrong: string = hashRawSync('pw');
// @ts-expect-error the salt is bytes only
hashSync('pw', { salt: 'salt' });

export { encoded, raw, rawSync, checked, checkedSync, code, wrong };
