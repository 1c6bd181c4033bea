'use strict';
// A resident-memory watchdog for the stress scripts that hand the add-on
// hostile memory costs. The script runs again as a child while this process
// samples the child's resident set every few milliseconds and kills it past
// the bound, so a memory cost that is granted instead of refused ends as a
// failure of the script rather than as a machine out of memory. (An
// address-space limit would not do: it makes every allocator refuse, and so
// hides exactly the fault this guards against.)
//
//   if (require('./guard').superviseSelf({ rssMiB: 3072 })) return;
const { spawn } = require('node:child_process');
const fs = require('node:fs');

const CHILD = 'FAST_ARGON2_STRESS_SUPERVISED';

function residentMiB(pid) {
  try {
    const match = /^VmRSS:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// True in the supervising parent, which must then do nothing else; false in
// the child, which goes on with the script.
function superviseSelf({ rssMiB }) {
  if (process.env[CHILD] === '1') return false;
  const script = process.argv[1];
  const child = spawn(process.execPath, [...process.execArgv, script, ...process.argv.slice(2)], {
    stdio: 'inherit',
    env: { ...process.env, [CHILD]: '1' },
  });
  let peak = 0;
  let killed = false;
  const timer = setInterval(() => {
    const rss = residentMiB(child.pid);
    peak = Math.max(peak, rss);
    if (rss > rssMiB && !killed) {
      killed = true;
      child.kill('SIGKILL');
      console.error(`${script}: resident memory reached ${rss.toFixed(0)} MiB (bound ${rssMiB} MiB): ` +
        'a huge memory cost was granted instead of refused');
    }
  }, 5);
  child.on('exit', (code, signal) => {
    clearInterval(timer);
    process.exit(killed ? 1 : code ?? (signal ? 1 : 0));
  });
  return true;
}

module.exports = { superviseSelf };
