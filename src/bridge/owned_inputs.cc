#include "bridge/owned_inputs.h"

#include <optional>
#include <utility>

#include "core/result_code.h"

namespace argon2native {

namespace {

// A copy of present bytes, or nothing for an absent key. False when the
// copy cannot be allocated.
bool copyInto(const std::optional<ByteView>& view, SecureBytes& copy,
              std::optional<ByteView>& field) {
  if (!view) return true;
  copy = SecureBytes(view->data, view->size);
  if (!copy.valid()) return false;
  field = copy.view();  // the heap storage stays put when the record moves
  return true;
}

}  // namespace

Outcome<OwnedInputs> OwnedInputs::take(ByteInput password, Options options) {
  OwnedInputs inputs(std::move(password), std::move(options));
  inputs.values_ = inputs.options_.values;
  if (!copyInto(inputs.options_.values.secret, inputs.secret_, inputs.values_.secret) ||
      !copyInto(inputs.options_.values.salt, inputs.salt_, inputs.values_.salt)) {
    return fromResultCode(ResultCode::MemoryAllocationError);
  }
  return inputs;
}

}  // namespace argon2native
