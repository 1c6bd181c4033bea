// A call's inputs, from its arguments to the bytes its computation reads.
// readArguments converts them in argument order; OwnedInputs::take then
// copies what still refers to JavaScript. It runs after the call's last
// conversion, since JavaScript that ran in between (a later getter, a
// signal's onabort setter) may have detached or refilled a byte array. The
// copies are what the computation reads, on any thread: a salt in a
// SharedArrayBuffer that another thread rewrites is hashed and recorded as
// the same bytes. Reading, taking and releasing: JavaScript thread only.
//
//   Outcome<ReadArguments> read = readArguments(env, argv.data(), InputShape::Password);
//   ...                                          // e.g. the signal is read here
//   Outcome<OwnedInputs> inputs = OwnedInputs::take(env, std::move(*read));
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "bridge/conversions.h"
#include "bridge/options_reader.h"
#include "bridge/outcome.h"
#include "core/memory/secure_bytes.h"
#include "core/option_values.h"

namespace fastargon2 {

// The byte inputs a call takes before its options.
enum class InputShape : uint8_t {
  Password,           // password, options
  StoredAndPassword,  // stored string, password, options
};

// The slots a binding fetches: the inputs, the options, and the signal of
// the asynchronous form (left unread by the synchronous one).
constexpr size_t argumentSlots(InputShape shape) { return shape == InputShape::Password ? 3 : 4; }
constexpr size_t signalSlot(InputShape shape) { return argumentSlots(shape) - 1; }

// The arguments as converted; a byte array among them is still borrowed.
struct ReadArguments {
  std::optional<ByteInput> stored;  // StoredAndPassword only
  ByteInput password;
  Options options;
};

// Converts argv[0..] in order; the first failure ends the read.
Outcome<ReadArguments> readArguments(napi_env env, const napi_value* argv, InputShape shape);

class OwnedInputs {
 public:
  // Copies the stored string, then the password, re-reads the secret and
  // salt windows, checks that the stored string is text, and copies the
  // secret and the salt, in that order; the first failure is the call's
  // error. The password is not checked: it takes any bytes, as the hashing
  // exports do, so every hash made from bytes verifies. A copy that cannot
  // be allocated is "Memory allocation error".
  static Outcome<OwnedInputs> take(napi_env env, ReadArguments read);

  ByteView password() const { return password_.bytes(); }
  std::string_view stored() const { return stored_.text(); }  // empty unless verifying
  const OptionValues& values() const { return values_; }

 private:
  OwnedInputs(ByteInput stored, ByteInput password, Options options)
      : options_(std::move(options)), stored_(std::move(stored)), password_(std::move(password)) {}

  // Holds the references to the caller's secret and salt arrays until the
  // call is released on the JavaScript thread; nothing reads through them
  // after take(), the computation reads the copies below.
  Options options_;
  ByteInput stored_;
  ByteInput password_;
  SecureBytes secret_;
  SecureBytes salt_;
  OptionValues values_;  // secret and salt point at the copies above
};

}  // namespace fastargon2
