// scripts/ci/known-answers.js under Deno, which runs a script file as an ES
// module: the CommonJS script is loaded through createRequire, as a Deno
// application would load the package. Needs --allow-read --allow-env
// --allow-ffi (the add-on is native code) and --allow-sys.
//   deno run --allow-read --allow-env --allow-ffi --allow-sys path/to/known-answers-deno.mjs [argon2.json]
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
require('./known-answers.js');
