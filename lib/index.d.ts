/// <reference types="node" />
// Types of the add-on's exports. The module exports exactly these eleven
// values; everything else here is a type only. Buffer and AbortSignal come
// from Node.js's own declarations, the @types/node package.

import type { BytesLike, Options, VerifyOptions } from './shared.js';

export { Algorithm, Version } from './shared.js';
export type { BytesLike, Options, VerifyOptions, ErrorCode, Argon2Error, AbortError } from './shared.js';

/** Hashes a password on the worker pool into a PHC string ("$argon2id$v=19$m=19456,t=2,p=1$…"). */
export declare function hash(
  password: BytesLike,
  options?: Options | null,
  signal?: AbortSignal | null
): Promise<string>;

/** Verifies a password against a stored PHC string on the worker pool; a wrong password gives false. */
export declare function verify(
  hashed: BytesLike,
  password: BytesLike,
  options?: VerifyOptions | null,
  signal?: AbortSignal | null
): Promise<boolean>;

/** Computes the raw Argon2 tag (outputLen bytes) on the worker pool. */
export declare function hashRaw(
  password: BytesLike,
  options?: Options | null,
  signal?: AbortSignal | null
): Promise<Buffer>;

/** Hashes a password into a PHC string, blocking the calling thread. */
export declare function hashSync(password: BytesLike, options?: Options | null): string;

/** Verifies a password against a stored PHC string, blocking the calling thread. */
export declare function verifySync(
  hashed: BytesLike,
  password: BytesLike,
  options?: VerifyOptions | null
): boolean;

/** Computes the raw Argon2 tag (outputLen bytes), blocking the calling thread. */
export declare function hashRawSync(password: BytesLike, options?: Options | null): Buffer;

/** Names the task kind behind `hash`; cannot be constructed. */
export declare abstract class HashTask {
  private constructor();
}
/** Names the task kind behind `hashRaw`; cannot be constructed. */
export declare abstract class RawHashTask {
  private constructor();
}
/** Names the task kind behind `verify`; cannot be constructed. */
export declare abstract class VerifyTask {
  private constructor();
}
