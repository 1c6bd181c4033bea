/*
 * Reports an unrecoverable state, then ends the process.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace argon2native {

void fatal(const char* diagnostic) {
  std::fprintf(stderr, "argon2-native: fatal: %s\n", diagnostic);
  // abort() need not flush buffered output.
  std::fflush(stderr);
  std::abort();
}

}  // namespace argon2native
