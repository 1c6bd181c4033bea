#include "core/salt.h"

#include "platform/random_bytes.h"

#ifdef ARGON2_NATIVE_TESTING
#include <atomic>

#include "core/salt_testing.h"
#endif

namespace argon2native {
namespace {

#ifdef ARGON2_NATIVE_TESTING
std::atomic<bool> gEntropyFails{false};
bool entropyFails() { return gEntropyFails.load(std::memory_order_relaxed); }
#else
constexpr bool entropyFails() { return false; }
#endif

}  // namespace

ResultCode drawSalt(DrawnSalt& out) {
  if (!entropyFails() && platform::fillRandomBytes(out.data(), out.size())) return ResultCode::Ok;
  out.fill(0);
  return ResultCode::EntropySourceFailed;
}

#ifdef ARGON2_NATIVE_TESTING
namespace salt_testing {
void failEntropySource(bool fail) { gEntropyFails.store(fail, std::memory_order_relaxed); }
}  // namespace salt_testing
#endif

}  // namespace argon2native
