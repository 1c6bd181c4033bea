// ES module entry: the very same exports object and functions as require().
import { createRequire } from 'node:module';

const addon = createRequire(import.meta.url)('./index.js');

export default addon;
export const {
  hash,
  Version,
  verify,
  hashRaw,
  Algorithm,
  hashSync,
  verifySync,
  hashRawSync,
  HashTask,
  RawHashTask,
  VerifyTask,
} = addon;
