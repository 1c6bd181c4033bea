// What a hash or a verification reads, owned by the call: the password
// (already copied by the binding), the numeric options, and one copy each of
// the secret and the salt, taken before anything is computed. An asynchronous
// task reads only these on its worker thread; a synchronous call uses them
// too, so that a salt in a SharedArrayBuffer that another thread rewrites is
// hashed and recorded as the same bytes.
//
//   Outcome<OwnedInputs> inputs = OwnedInputs::take(std::move(*password), std::move(*options));
//   if (!inputs) return inputs.takeError();   // "Memory allocation error"
#pragma once

#include "bridge/conversions.h"
#include "bridge/options_reader.h"
#include "bridge/outcome.h"
#include "core/option_values.h"
#include "core/secure_bytes.h"

namespace argon2native {

class OwnedInputs {
 public:
  // `password` must already own its bytes. Fails with the result code -22
  // when a copy cannot be allocated; nothing is left behind then.
  static Outcome<OwnedInputs> take(ByteInput password, Options options);

  ByteView password() const { return password_.bytes(); }
  const OptionValues& values() const { return values_; }

 private:
  OwnedInputs(ByteInput password, Options options)
      : options_(std::move(options)), password_(std::move(password)) {}

  // Rides along only to keep the caller's arrays referenced until the call
  // is released on the JavaScript thread.
  Options options_;
  ByteInput password_;
  SecureBytes secret_;
  SecureBytes salt_;
  OptionValues values_;  // secret and salt point at the copies above
};

}  // namespace argon2native
