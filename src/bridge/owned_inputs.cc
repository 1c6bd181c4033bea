#include "bridge/owned_inputs.h"

#include <utility>

#include "core/result_code.h"

namespace fastargon2 {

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

Outcome<ReadArguments> readArguments(napi_env env, const napi_value* argv, InputShape shape) {
  size_t slot = 0;
  std::optional<ByteInput> stored;
  if (shape == InputShape::StoredAndPassword) {
    Outcome<ByteInput> read = readByteInput(env, argv[slot++]);
    if (!read) return read.takeError();
    stored = std::move(*read);
  }
  Outcome<ByteInput> password = readByteInput(env, argv[slot++]);
  if (!password) return password.takeError();
  // Here slot is 1 for Password and 2 for StoredAndPassword, one below signalSlot, so the signal
  // stays unread.
  Outcome<Options> options = readOptions(env, argv[slot]);
  if (!options) return options.takeError();
  return ReadArguments{std::move(stored), std::move(*password), std::move(*options)};
}

Outcome<OwnedInputs> OwnedInputs::take(napi_env env, ReadArguments read) {
  if (read.stored) {
    if (MaybeError failure = read.stored->makeOwned(env)) return *failure;
  }
  if (MaybeError failure = read.password.makeOwned(env)) return *failure;
  if (MaybeError failure = read.options.refreshViews()) return *failure;
  // Checks the owned copy, so the bytes found to be text are the same ones the computation parses
  // later.
  if (read.stored) {
    if (MaybeError failure = checkText(*read.stored)) return *failure;
  }

  OwnedInputs inputs(read.stored ? std::move(*read.stored) : ByteInput(), std::move(read.password),
                     std::move(read.options));
  // This also copies the views into the caller's arrays; copyInto must then replace each present
  // one, while an absent key stays nullopt.
  inputs.values_ = inputs.options_.values;
  if (!copyInto(inputs.options_.values.secret, inputs.secret_, inputs.values_.secret) ||
      !copyInto(inputs.options_.values.salt, inputs.salt_, inputs.values_.salt)) {
    return fromResultCode(ResultCode::MemoryAllocationError);
  }
  return inputs;
}

}  // namespace fastargon2
