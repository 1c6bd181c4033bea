// The page every bundler builds, at its defaults: it imports the package
// as an application would and hands the module to the driver.
import * as wasm from 'fast-argon2/wasm';

globalThis.fastArgon2 = wasm;
document.body.dataset.ready = 'true';
