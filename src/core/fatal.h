// The one way out for a state the module cannot continue from.
#pragma once

namespace argon2native {

// Writes "argon2-native: fatal: <diagnostic>" to standard error and aborts.
[[noreturn]] void fatal(const char* diagnostic);

}  // namespace argon2native
