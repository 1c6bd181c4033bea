#include "core/result_code.h"

namespace fastargon2 {

namespace {

// The message is a view of a string literal, so it stays valid for the whole run of the program
// and callers may keep it without copying.
struct ResultCodeEntry {
  ResultCode code;
  std::string_view message;
  ErrorStatus status;
};

constexpr ErrorStatus kInvalid = ErrorStatus::InvalidArg;
constexpr ErrorStatus kGeneric = ErrorStatus::GenericFailure;

// Rows follow the enumeration's order for reading only, since the search compares codes. A new
// code needs a row here, or it would surface with no message and as InvalidArg.
constexpr ResultCodeEntry kResultCodes[] = {
    {ResultCode::OutputPtrNull, "Output pointer is NULL", kInvalid},
    {ResultCode::OutputTooShort, "Output is too short", kInvalid},
    {ResultCode::OutputTooLong, "Output is too long", kInvalid},
    {ResultCode::PasswordTooShort, "Password is too short", kInvalid},
    {ResultCode::PasswordTooLong, "Password is too long", kInvalid},
    {ResultCode::SaltTooShort, "Salt is too short", kInvalid},
    {ResultCode::SaltTooLong, "Salt is too long", kInvalid},
    {ResultCode::AdTooShort, "Associated data is too short", kInvalid},
    {ResultCode::AdTooLong, "Associated data is too long", kInvalid},
    {ResultCode::SecretTooShort, "Secret is too short", kInvalid},
    {ResultCode::SecretTooLong, "Secret is too long", kInvalid},
    {ResultCode::TimeTooSmall, "Time cost is too small", kInvalid},
    {ResultCode::TimeTooLarge, "Time cost is too large", kInvalid},
    {ResultCode::MemoryTooLittle, "Memory cost is too small", kInvalid},
    {ResultCode::MemoryTooMuch, "Memory cost is too large", kInvalid},
    {ResultCode::LanesTooFew, "Too few lanes", kInvalid},
    {ResultCode::LanesTooMany, "Too many lanes", kInvalid},
    {ResultCode::PasswordPtrMismatch, "Password pointer is NULL, but password length is not 0",
     kInvalid},
    {ResultCode::SaltPtrMismatch, "Salt pointer is NULL, but salt length is not 0", kInvalid},
    {ResultCode::SecretPtrMismatch, "Secret pointer is NULL, but secret length is not 0", kInvalid},
    {ResultCode::AdPtrMismatch, "Associated data pointer is NULL, but ad length is not 0",
     kInvalid},
    {ResultCode::MemoryAllocationError, "Memory allocation error", kGeneric},
    {ResultCode::FreeMemoryCbkNull, "The free memory callback is NULL", kInvalid},
    {ResultCode::AllocateMemoryCbkNull, "The allocate memory callback is NULL", kInvalid},
    {ResultCode::IncorrectParameter, "Argon2_Context context is NULL", kInvalid},
    {ResultCode::IncorrectType, "There is no such version of Argon2", kInvalid},
    {ResultCode::OutputPtrMismatch, "Output pointer mismatch", kInvalid},
    {ResultCode::ThreadsTooFew, "Not enough threads", kInvalid},
    {ResultCode::ThreadsTooMany, "Too many threads", kInvalid},
    {ResultCode::MissingArgs, "Missing arguments", kInvalid},
    {ResultCode::EncodingFail, "Encoding failed", kInvalid},
    {ResultCode::DecodingFail, "Decoding failed", kInvalid},
    {ResultCode::ThreadFail, "Threading failure", kGeneric},
    {ResultCode::DecodingLengthFail, "Some of encoded parameters are too long or too short",
     kInvalid},
    {ResultCode::VerifyMismatch, "The password does not match the supplied hash", kGeneric},
    {ResultCode::EntropySourceFailed, "OS entropy source failed", kGeneric},
};

// Scans instead of indexing by the negated code because the values have a gap: -35 is followed by
// -100. Returns nullptr for Ok and for any value without a row.
const ResultCodeEntry* findEntry(ResultCode code) {
  for (const auto& entry : kResultCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view resultMessage(ResultCode code) {
  const ResultCodeEntry* entry = findEntry(code);
  return entry ? entry->message : std::string_view{};
}

ErrorStatus resultStatus(ResultCode code) {
  const ResultCodeEntry* entry = findEntry(code);
  return entry ? entry->status : kInvalid;
}

// Meant for failures: Ok would still produce an error, with InvalidArg and no text. For example,
// -22 gives GenericFailure with "Memory allocation error".
AddonError fromResultCode(ResultCode code) {
  return AddonError(resultStatus(code), resultMessage(code));
}

}  // namespace fastargon2
