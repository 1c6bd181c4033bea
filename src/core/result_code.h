// Result codes of the hashing core: 0 for success, a negative code with a
// fixed message and status otherwise. Leaf header, free of Node-API.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/addon_error.h"

namespace fastargon2 {

enum class ResultCode : int32_t {
  Ok = 0,
  OutputPtrNull = -1,
  OutputTooShort = -2,
  OutputTooLong = -3,
  PasswordTooShort = -4,
  PasswordTooLong = -5,
  SaltTooShort = -6,
  SaltTooLong = -7,
  AdTooShort = -8,
  AdTooLong = -9,
  SecretTooShort = -10,
  SecretTooLong = -11,
  TimeTooSmall = -12,
  TimeTooLarge = -13,
  MemoryTooLittle = -14,
  MemoryTooMuch = -15,
  LanesTooFew = -16,
  LanesTooMany = -17,
  PasswordPtrMismatch = -18,
  SaltPtrMismatch = -19,
  SecretPtrMismatch = -20,
  AdPtrMismatch = -21,
  MemoryAllocationError = -22,
  FreeMemoryCbkNull = -23,
  AllocateMemoryCbkNull = -24,
  IncorrectParameter = -25,
  IncorrectType = -26,
  OutputPtrMismatch = -27,
  ThreadsTooFew = -28,
  ThreadsTooMany = -29,
  MissingArgs = -30,
  EncodingFail = -31,
  DecodingFail = -32,
  ThreadFail = -33,
  DecodingLengthFail = -34,
  VerifyMismatch = -35,
  EntropySourceFailed = -100,
};

// The fixed message of a code ("Memory cost is too small"); empty for 0.
std::string_view resultMessage(ResultCode code);

// The status a code becomes: GenericFailure for -22, -33, -35 and -100,
// InvalidArg for every other code.
ErrorStatus resultStatus(ResultCode code);

// The error a code becomes at the JavaScript boundary.
AddonError fromResultCode(ResultCode code);

}  // namespace fastargon2
