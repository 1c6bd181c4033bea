// Constant-time evidence for the tag comparison, checked by memcheck: both
// tags are marked undefined (secret) before tagsEqual runs and only its
// result is marked defined again, so memcheck reports any branch or memory
// index inside the comparison that depends on a tag byte.
//
//   valgrind --error-exitcode=3 tags_equal_ct tags     no report: exit 0
//   valgrind --error-exitcode=3 tags_equal_ct control  an early-exit loop
//                                                     on the same data: exit 3
// The control shows that the harness does catch a data-dependent branch.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/hash_operations.h"

using fastargon2::ByteView;

namespace {

// What the comparison must not be: it stops at the first difference.
__attribute__((noinline)) bool leakyEqual(ByteView a, ByteView b) {
  if (a.size != b.size) return false;
  for (size_t i = 0; i < a.size; ++i) {
    if (a.data[i] != b.data[i]) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool control = argc > 1 && std::strcmp(argv[1], "control") == 0;
  int matches = 0;
  unsigned seed = 12345;
  for (const size_t size : {4u, 16u, 32u, 64u, 1024u}) {
    for (int variant = 0; variant < 4; ++variant) {
      std::vector<uint8_t> computed(size), stored(size);
      for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        computed[i] = static_cast<uint8_t>(seed >> 16);
      }
      stored = computed;
      if (variant == 1) stored[0] ^= 1;            // first byte differs
      if (variant == 2) stored[size - 1] ^= 0x80;  // last byte differs
      if (variant == 3) stored[size / 2] ^= 0xff;  // middle
      VALGRIND_MAKE_MEM_UNDEFINED(computed.data(), size);
      VALGRIND_MAKE_MEM_UNDEFINED(stored.data(), size);
      const ByteView a(computed.data(), size), b(stored.data(), size);
      bool equal = control ? leakyEqual(a, b) : fastargon2::tagsEqual(a, b);
      // The verdict itself is what verification reveals: declassify it.
      VALGRIND_MAKE_MEM_DEFINED(&equal, sizeof equal);
      VALGRIND_MAKE_MEM_DEFINED(computed.data(), size);
      VALGRIND_MAKE_MEM_DEFINED(stored.data(), size);
      if (equal != (variant == 0)) {
        std::fprintf(stderr, "wrong verdict for size %zu variant %d\n", size, variant);
        return 1;
      }
      matches += equal;
    }
  }
  std::printf("%d comparisons, %d equal, running under valgrind: %s\n", 20, matches,
              RUNNING_ON_VALGRIND ? "yes" : "no");
  return 0;
}
