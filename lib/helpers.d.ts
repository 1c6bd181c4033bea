/// <reference types="node" />
import type { Algorithm, BytesLike, Options, Version, VerifyOptions } from './index.js';

/** A complete parameter set, usable as hash options. */
export interface Profile {
  readonly algorithm: Algorithm;
  readonly version: Version;
  readonly memoryCost: number;
  readonly timeCost: number;
  readonly parallelism: number;
  readonly outputLen: number;
}

/** The parameters a stored PHC string asks for. */
export interface EncodedParams {
  algorithm: Algorithm;
  version: Version;
  /** KiB. */
  memoryCost: number;
  timeCost: number;
  parallelism: number;
  /** Salt length in bytes. */
  saltLength: number;
  /** Tag length in bytes. */
  outputLen: number;
}

/**
 * Upper limits on what a stored string may ask for, plus verify's `secret`.
 * Each limit is a non-negative safe integer; an absent (or undefined) one
 * takes its GUARD_DEFAULTS value, never "no limit". Any other key is refused
 * (InvalidArg), the cost names among them: `memoryCost` names `maxMemoryCost`.
 */
export interface GuardOptions extends VerifyOptions {
  /** Largest memoryCost (KiB) accepted from the stored string. Default 262144 (256 MiB). */
  maxMemoryCost?: number | undefined;
  /** Largest timeCost accepted. Default 16. */
  maxTimeCost?: number | undefined;
  /** Largest parallelism (lanes) accepted. Default 16. */
  maxParallelism?: number | undefined;
  /** Largest tag (bytes) accepted. Default 128. */
  maxOutputLen?: number | undefined;
  /** Largest stored string (bytes) accepted. Default 1024. */
  maxEncodedLength?: number | undefined;
}

/** The limits verifyGuarded applies where the caller gives none. */
export interface GuardLimits {
  readonly maxMemoryCost: number;
  readonly maxTimeCost: number;
  readonly maxParallelism: number;
  readonly maxOutputLen: number;
  readonly maxEncodedLength: number;
}

/**
 * With the defaults, the result passes verifyGuarded's default limits. Any
 * other key is refused (InvalidArg).
 */
export interface CalibrateOptions {
  /** Lanes of the calibrated parameters. Default 1. */
  parallelism?: number | undefined;
  /** Most memory (KiB) the result may use per hash. Default 262144 (256 MiB), the guard's maxMemoryCost. */
  maxMemoryCost?: number | undefined;
  /** Most passes the result may take. Default 16, the guard's maxTimeCost. */
  maxTimeCost?: number | undefined;
  /** Default Algorithm.Argon2id. */
  algorithm?: Algorithm | undefined;
  /** Default Version.V0x13. */
  version?: Version | undefined;
  /** Timed runs per candidate; their median counts. Default 3. */
  samples?: number | undefined;
}

export interface Calibration {
  /** Options to hand to hash or hashSync. */
  options: {
    algorithm: Algorithm;
    version: Version;
    memoryCost: number;
    timeCost: number;
    parallelism: number;
  };
  /** Median milliseconds these options took here. */
  ms: number;
  /** False when even the OWASP minimum takes longer than the target; `options` is that minimum. */
  meetsTarget: boolean;
}

/** 262144 KiB, 16 passes, 16 lanes, a 128-byte tag and a 1024-byte string. */
export declare const GUARD_DEFAULTS: GuardLimits;

/** The add-on's defaults (Argon2id, version 0x13, 19456 KiB, 2 passes, 1 lane, 32 bytes). */
export declare const DEFAULTS: Profile;

export declare const profiles: {
  /** OWASP minimum: Argon2id, 19456 KiB, 2 passes, 1 lane. */
  readonly owasp: Profile;
  /** RFC 9106 first recommended option: Argon2id, 2 GiB, 1 pass, 4 lanes. */
  readonly rfc9106First: Profile;
  /** RFC 9106 second recommended option: Argon2id, 64 MiB, 3 passes, 4 lanes. */
  readonly rfc9106Second: Profile;
};

/** OWASP's equally strong Argon2id rows, most memory first: [memoryCost KiB, timeCost]. */
export declare const OWASP_ROWS: ReadonlyArray<readonly [memoryCost: number, timeCost: number]>;

/**
 * Reads a stored PHC string's parameters with verification's own reader; throws the InvalidArg
 * error verification gives a string it does not take: "Decoding failed", or the value it refuses.
 */
export declare function parseEncoded(encoded: BytesLike): EncodedParams;

/**
 * True when the stored hash differs from the policy in algorithm, version,
 * memoryCost, timeCost, parallelism or tag length, in either direction, as
 * argon2.needsRehash and libsodium's crypto_pwhash_str_needs_rehash answer
 * for the keys they share. Absent keys mean the add-on's defaults; a policy
 * hash would refuse throws the error hash gives.
 */
export declare function needsRehash(encoded: BytesLike, options?: Options | null): boolean;

/** The options of the `argon2` npm package's hash, verify and needsRehash that have an equivalent here. */
export interface Argon2PackageOptions {
  /** argon2.argon2d (0), argon2.argon2i (1) or argon2.argon2id (2): becomes `algorithm`. */
  type?: 0 | 1 | 2 | undefined;
  /** 0x10 or 0x13: becomes `version` (Version.V0x10 or V0x13). */
  version?: 0x10 | 0x13 | undefined;
  /** Becomes `outputLen`. */
  hashLength?: number | undefined;
  memoryCost?: number | undefined;
  timeCost?: number | undefined;
  parallelism?: number | undefined;
  salt?: Uint8Array | undefined;
  secret?: Uint8Array | undefined;
  /** Only false: `raw: true` is hashRaw here. */
  raw?: false | undefined;
}

/**
 * The `argon2` package's options as this package's; throws an InvalidArg
 * error for what has no equivalent (associatedData, raw: true, an unknown key
 * or value).
 */
export declare function fromArgon2Options(options?: Argon2PackageOptions | null): Options;

/** What the add-on sees on this machine (helpers.info(), `fast-argon2 info`). */
export interface AddonInfo {
  /** The package version. */
  package: string;
  /** Runtime, version, platform and architecture. */
  runtime: string;
  /** The add-on file loaded: a platform package's from its name on (`@fast-argon2/linux-x64/fast_argon2.node`), a build from source's path; null for the WebAssembly build. */
  addon: string | null;
  /** The block kernel: "avx512", "avx2", "portable" or "neon"; null where the CPU's features are unreadable. */
  kernel: { name: 'avx512' | 'avx2' | 'portable' | 'neon' | null; from: string };
  /** Processors counted: the affinity mask, capped by the cgroup CPU quota. A hash runs min(parallelism, available) threads. */
  processors: { affinity: number; cgroupQuota: number | null; available: number };
  /**
   * Limits working memory is weighed against, in bytes; null where there is
   * none. `roomBytes`: what is left under them now (the groups' limits less
   * their use, MemAvailable, each limit less this process's use), against
   * which a fresh hash's memory is admitted.
   */
  memory: {
    physicalBytes: number;
    cgroupBytes: number | null;
    addressSpaceBytes: number | null;
    dataBytes: number | null;
    tightestBytes: number;
    roomBytes: number;
  };
  /**
   * The worker pool the asynchronous calls run on: at most `size` hashes at
   * once. `suggested`, for hashes of `memoryCost` KiB and `parallelism`
   * lanes: as many as keep the available processors busy (each hash runs
   * min(parallelism, available) threads), and no more than the room holds,
   * `fits` of them (null with no limit; at least 1 is suggested).
   * `limitedBy` names which of the two set it. A call whose memory the
   * room cannot hold yet waits for it without taking a thread,
   * at most `memoryWaitMs` (10000).
   */
  workerPool: {
    size: number;
    from: 'default' | 'UV_THREADPOOL_SIZE';
    suggested: number;
    memoryCost: number;
    parallelism: number;
    fits: number | null;
    limitedBy: 'processors' | 'memory';
    memoryWaitMs: number;
  };
}

/** The cost of the hashes the pool is sized for; the defaults' (19456 KiB, 1 lane) where absent. */
export interface PoolCost {
  memoryCost?: number | undefined;
  parallelism?: number | undefined;
}

/**
 * What the add-on sees here: kernel, processors, memory limits and room, and
 * the worker pool sized for `cost`. Throws InvalidArg for a cost hash would
 * refuse or a key other than memoryCost and parallelism.
 */
export declare function info(cost?: PoolCost | null): AddonInfo;

/**
 * verify, after refusing (InvalidArg) a stored string that is longer than
 * maxEncodedLength or whose memoryCost, timeCost, parallelism or tag length is
 * above its limit, before any memory is taken. Every refusal, a bad limit
 * included, rejects the Promise.
 */
export declare function verifyGuarded(
  encoded: BytesLike,
  password: BytesLike,
  limits?: GuardOptions | null,
  signal?: AbortSignal | null
): Promise<boolean>;

/** verifySync with the same refusal as verifyGuarded (thrown). */
export declare function verifyGuardedSync(
  encoded: BytesLike,
  password: BytesLike,
  limits?: GuardOptions | null
): boolean;

/** Finds parameters whose hash takes at most targetMs here, never below the OWASP minimum. */
export declare function calibrate(targetMs: number, opts?: CalibrateOptions): Promise<Calibration>;

/** calibrate, blocking the calling thread while it times. */
export declare function calibrateSync(targetMs: number, opts?: CalibrateOptions): Calibration;
