/// <reference types="node" />
import type { Algorithm, BytesLike, Options, Version } from './index.js';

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

/** Upper limits on what a stored string may ask for, plus the options of verify (its `secret`). */
export interface GuardOptions extends Options {
  /** Largest memoryCost (KiB) accepted from the stored string; no limit when absent. */
  maxMemoryCost?: number | undefined;
  /** Largest timeCost accepted; no limit when absent. */
  maxTimeCost?: number | undefined;
  /** Largest parallelism (lanes) accepted; no limit when absent. */
  maxParallelism?: number | undefined;
}

export interface CalibrateOptions {
  /** Lanes of the calibrated parameters. Default 1. */
  parallelism?: number | undefined;
  /** Most memory (KiB) the result may use per hash. Default 262144 (256 MiB). */
  maxMemoryCost?: number | undefined;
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

/** Reads a stored PHC string's parameters; throws an InvalidArg "Decoding failed" error. */
export declare function parseEncoded(encoded: BytesLike): EncodedParams;

/**
 * True when the stored hash uses another algorithm or version than `options`,
 * or less memory, fewer passes, fewer lanes or a shorter tag. Absent keys mean
 * the add-on's defaults.
 */
export declare function needsRehash(encoded: BytesLike, options?: Options | null): boolean;

/**
 * verify, after refusing (InvalidArg) a stored string whose memoryCost,
 * timeCost or parallelism is above the given limits, before any memory is taken.
 */
export declare function verifyGuarded(
  encoded: BytesLike,
  password: BytesLike,
  limits: GuardOptions,
  signal?: AbortSignal | null
): Promise<boolean>;

/** verifySync with the same refusal as verifyGuarded (thrown). */
export declare function verifyGuardedSync(
  encoded: BytesLike,
  password: BytesLike,
  limits: GuardOptions
): boolean;

/** Finds parameters whose hash takes at most targetMs here, never below the OWASP minimum. */
export declare function calibrate(targetMs: number, opts?: CalibrateOptions): Promise<Calibration>;

/** calibrate, blocking the calling thread while it times. */
export declare function calibrateSync(targetMs: number, opts?: CalibrateOptions): Calibration;
