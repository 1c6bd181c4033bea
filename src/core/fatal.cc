#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace fastargon2 {

void fatal(const char* diagnostic) {
  std::fprintf(stderr, "fast-argon2: fatal: %s\n", diagnostic);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fastargon2
