// How a "module": "commonjs" project on TypeScript 5 sees the package: its
// resolution (node10) reads neither "exports" nor self-references, so the
// helpers subpath resolves through "typesVersions".
import { hashSync, verifySync, Algorithm, type VerifyOptions } from 'fast-argon2';
import { needsRehash, verifyGuardedSync, fromArgon2Options, info, type GuardOptions } from 'fast-argon2/helpers';

const encoded: string = hashSync('password', fromArgon2Options({ type: 2, memoryCost: 19456 }));
const verified: boolean = verifySync(encoded, 'password', { secret: Buffer.from('pepper') });
const stale: boolean = needsRehash(encoded, { algorithm: Algorithm.Argon2id, timeCost: 3 });
const limits: GuardOptions = { maxMemoryCost: 65536 };
const guarded: boolean = verifyGuardedSync(encoded, 'password', limits);
const pool: number = info().workerPool.size;
// @ts-expect-error verify takes no cost options
const costs: VerifyOptions = { memoryCost: 65536 };
// @ts-expect-error nor does the guard, whose limit is maxMemoryCost (so helpers.d.ts reads index.d.ts)
verifyGuardedSync(encoded, 'password', { memoryCost: 65536 });

void [verified, stale, guarded, pool, costs];
