// The declarations the add-on and its WebAssembly build share: the
// enumerations, options and errors. Nothing here needs Node.js's types, so a
// browser project (lib "dom", no @types/node) type-checks them.

/** Argon2 variant; the values are RFC 9106's type codes. */
export declare const Algorithm: {
  readonly Argon2d: 0;
  readonly Argon2i: 1;
  readonly Argon2id: 2;
};
export type Algorithm = (typeof Algorithm)[keyof typeof Algorithm];
export declare namespace Algorithm {
  type Argon2d = typeof Algorithm.Argon2d;
  type Argon2i = typeof Algorithm.Argon2i;
  type Argon2id = typeof Algorithm.Argon2id;
}

/** Argon2 version. The members are positions (0, 1), not the version numbers 16 and 19. */
export declare const Version: {
  readonly V0x10: 0;
  readonly V0x13: 1;
};
export type Version = (typeof Version)[keyof typeof Version];
export declare namespace Version {
  type V0x10 = typeof Version.V0x10;
  type V0x13 = typeof Version.V0x13;
}

/** A password or a stored hash string: text, or its bytes (a Buffer is a Uint8Array). */
export type BytesLike = string | Uint8Array;

/**
 * Hashing options. Numbers are read as unsigned 32-bit integers. Absent keys
 * take the defaults: Argon2id, version 0x13, 19456 KiB, 2 passes, 1 lane,
 * a 32-byte tag, no secret and 16 fresh random salt bytes per hash.
 */
export interface Options {
  /** Memory in KiB; at least 8 and at least 8 × parallelism. Default 19456. */
  memoryCost?: number | undefined;
  /** Number of passes; at least 1. Default 2. */
  timeCost?: number | undefined;
  /** Length of the raw hash (the tag) in bytes; at least 4. Default 32. */
  outputLen?: number | undefined;
  /** Number of lanes, 1 to 16777215. Default 1. Threads used: min(lanes, available CPUs). */
  parallelism?: number | undefined;
  /** Default Algorithm.Argon2id. */
  algorithm?: Algorithm | undefined;
  /** Default Version.V0x13. */
  version?: Version | undefined;
  /** Secret key (pepper). Not recorded in the hash string; verification needs the same one. */
  secret?: Uint8Array | undefined;
  /** Salt of at least 8 bytes. Default: 16 random bytes drawn for each hash. */
  salt?: Uint8Array | undefined;
}

/**
 * Options of verify and verifySync: the parameters come from the stored
 * string, so `secret` is the one key they use. (The other keys of Options
 * are still type-checked at run time, and otherwise ignored.)
 */
export interface VerifyOptions {
  /** The secret key (pepper) the hash was made with. */
  secret?: Uint8Array | undefined;
}

/** The `code` of every error the add-on raises: a Node-API status name. */
export type ErrorCode =
  | 'Ok'
  | 'InvalidArg'
  | 'ObjectExpected'
  | 'StringExpected'
  | 'NameExpected'
  | 'FunctionExpected'
  | 'NumberExpected'
  | 'BooleanExpected'
  | 'ArrayExpected'
  | 'GenericFailure'
  | 'PendingException'
  | 'Cancelled'
  | 'EscapeCalledTwice'
  | 'HandleScopeMismatch'
  | 'CallbackScopeMismatch'
  | 'QueueFull'
  | 'Closing'
  | 'BigintExpected'
  | 'DateExpected'
  | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected'
  | 'WouldDeadlock'
  | 'NoExternalBuffersAllowed'
  | 'Unknown';

/** An error raised by the add-on: a plain Error with a fixed message and a status code. */
export interface Argon2Error extends Error {
  code: ErrorCode;
}

/** The rejection of an asynchronous call whose AbortSignal fired while it was still queued (or, in the add-on, waiting for memory). */
export interface AbortError extends Argon2Error {
  name: 'AbortError';
  message: 'AbortError';
  code: 'Cancelled';
}
