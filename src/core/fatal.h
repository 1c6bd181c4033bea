// The one way out for a state the module cannot continue from.
#pragma once

namespace fastargon2 {

// Writes "fast-argon2: fatal: <diagnostic>" to standard error and aborts.
[[noreturn]] void fatal(const char* diagnostic);

}  // namespace fastargon2
