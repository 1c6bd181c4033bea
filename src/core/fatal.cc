#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace fastargon2 {

// fputs rather than fprintf: the WebAssembly modules then link no printf,
// which was a sixth of their size.
void fatal(const char* diagnostic) {
  std::fputs("fast-argon2: fatal: ", stderr);
  std::fputs(diagnostic, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fastargon2
