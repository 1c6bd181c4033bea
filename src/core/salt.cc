#include "core/salt.h"

#include "platform/random_bytes.h"

namespace fastargon2 {

ResultCode drawSalt(DrawnSalt& out, const EntropySource& source) {
  const bool filled = source.fill != nullptr ? source.fill(source.context, out.data(), out.size())
                                             : platform::fillRandomBytes(out.data(), out.size());
  if (filled) return ResultCode::Ok;
  // A failed read may have written some bytes already; clear them.
  out.fill(0);
  return ResultCode::EntropySourceFailed;
}

}  // namespace fastargon2
