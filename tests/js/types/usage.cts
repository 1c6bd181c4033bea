// How TypeScript users see the package from CommonJS.
import argon2 = require('fast-argon2');
import helpers = require('fast-argon2/helpers');

const encoded: string = argon2.hashSync('password', { algorithm: argon2.Algorithm.Argon2i, version: argon2.Version.V0x10 });
const ok: Promise<boolean> = argon2.verify(encoded, Buffer.from('password'));
const guarded: boolean = helpers.verifyGuardedSync(encoded, 'password', { maxTimeCost: 4 });
const parsed: number = helpers.parseEncoded(encoded).memoryCost;
const variant: argon2.Algorithm = helpers.parseEncoded(encoded).algorithm;

// @ts-expect-error the main module has no helpers: they live in fast-argon2/helpers
argon2.needsRehash(encoded);
// @ts-expect-error profiles are read-only
helpers.profiles.owasp.memoryCost = 8;

void [ok, guarded, parsed, variant];
