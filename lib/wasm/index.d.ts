// Types of fast-argon2/wasm: the add-on's functions and enumerations, the
// same options and errors. Raw hashes are Buffers in Node.js, Deno and Bun,
// Uint8Arrays in browsers: typed as Uint8Array, which a Buffer is. Nothing
// here needs Node.js's types (lib "dom" gives AbortSignal in browsers).
import type { Options, VerifyOptions, BytesLike } from '../shared.js';

export { Algorithm, Version } from '../shared.js';
export type { Options, VerifyOptions, BytesLike, ErrorCode, Argon2Error, AbortError } from '../shared.js';

/** Hashes a password into a PHC string, on a Worker. */
export declare function hash(password: BytesLike, options?: Options | null, signal?: AbortSignal | null): Promise<string>;
/** Verifies a password against a stored PHC string, on a Worker; a wrong password gives false. */
export declare function verify(
  hashed: BytesLike,
  password: BytesLike,
  options?: VerifyOptions | null,
  signal?: AbortSignal | null
): Promise<boolean>;
/** Computes the raw Argon2 tag (outputLen bytes), on a Worker. */
export declare function hashRaw(password: BytesLike, options?: Options | null, signal?: AbortSignal | null): Promise<Uint8Array>;
/** Hashes a password into a PHC string, blocking the calling thread. */
export declare function hashSync(password: BytesLike, options?: Options | null): string;
/** Verifies a password against a stored PHC string, blocking the calling thread. */
export declare function verifySync(hashed: BytesLike, password: BytesLike, options?: VerifyOptions | null): boolean;
/** Computes the raw Argon2 tag (outputLen bytes), blocking the calling thread. */
export declare function hashRawSync(password: BytesLike, options?: Options | null): Uint8Array;
