// Types of fast-argon2/wasm: the add-on's functions and enumerations, the
// same options and errors. Raw hashes are Buffers in Node.js, Deno and Bun,
// Uint8Arrays in browsers.
import type { Options, VerifyOptions, BytesLike } from '../index.js';

export { Algorithm, Version } from '../index.js';
export type { Options, VerifyOptions, BytesLike, ErrorCode, Argon2Error, AbortError } from '../index.js';

export declare function hash(password: BytesLike, options?: Options | null, signal?: AbortSignal | null): Promise<string>;
export declare function verify(
  hashed: BytesLike,
  password: BytesLike,
  options?: VerifyOptions | null,
  signal?: AbortSignal | null
): Promise<boolean>;
export declare function hashRaw(password: BytesLike, options?: Options | null, signal?: AbortSignal | null): Promise<Uint8Array>;
export declare function hashSync(password: BytesLike, options?: Options | null): string;
export declare function verifySync(hashed: BytesLike, password: BytesLike, options?: VerifyOptions | null): boolean;
export declare function hashRawSync(password: BytesLike, options?: Options | null): Uint8Array;
