// fast-argon2/wasm as TypeScript users see it: the add-on's options and
// errors; raw hashes typed as Uint8Array (a Buffer in Node.js is one).
import { Algorithm, Version, hash, hashRaw, hashRawSync, hashSync, verify, verifySync, type Argon2Error } from 'fast-argon2/wasm';

const encoded: Promise<string> = hash('pw', { algorithm: Algorithm.Argon2id, version: Version.V0x13 }, new AbortController().signal);
const raw: Promise<Uint8Array> = hashRaw(new Uint8Array(4), { outputLen: 16 });
const rawSync: Uint8Array = hashRawSync('pw', null);
const text: string = hashSync('pw', { salt: new Uint8Array(16) });
const checked: Promise<boolean> = verify(text, 'pw', { secret: new Uint8Array(8) });
const checkedSync: boolean = verifySync(text, 'pw');
const code = (error: Argon2Error): string => error.code;

// @ts-expect-error a raw hash is not a string
const wrong: string = hashRawSync('pw');
// @ts-expect-error the password is text or bytes
hashSync(42);
// @ts-expect-error the salt is bytes only
hashSync('pw', { salt: 'salt' });

export { encoded, raw, rawSync, checked, checkedSync, code, wrong };
