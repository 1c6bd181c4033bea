// ES module entry of fast-argon2/helpers: the same functions as require().
import { createRequire } from 'node:module';

const helpers = createRequire(import.meta.url)('./helpers.js');

export default helpers;
export const {
  needsRehash,
  verifyGuarded,
  verifyGuardedSync,
  calibrate,
  calibrateSync,
  parseEncoded,
  fromArgon2Options,
  info,
  profiles,
  OWASP_ROWS,
  DEFAULTS,
  GUARD_DEFAULTS,
} = helpers;
