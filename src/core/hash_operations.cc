#include "core/hash_operations.h"

#include "core/encoding/phc_string.h"
#include "core/engine/argon2_engine.h"
#include "core/hash_params.h"
#include "core/memory/working_memory.h"

namespace fastargon2 {
namespace {

ByteView secretOf(const OptionValues& options) {
  return options.secret ? *options.secret : ByteView();
}

// What a computation's result takes, counted in flight while it is made.
class ResultReservation {
 public:
  explicit ResultReservation(const EngineSettings& settings) : memory_(workingMemoryOf(settings)) {}
  ~ResultReservation() {
    if (bytes_ != 0) memory_.releaseReserved(bytes_);
  }
  ResultReservation(const ResultReservation&) = delete;
  ResultReservation& operator=(const ResultReservation&) = delete;
  // Once; 0 bytes is a result the caller could never take.
  bool grant(uint64_t bytes) {
    if (bytes == 0 || !memory_.reserve(bytes)) return false;
    bytes_ = bytes;
    return true;
  }

 private:
  WorkingMemory& memory_;
  uint64_t bytes_ = 0;
};

enum class ResultForm : uint8_t { Raw, Encoded };

uint64_t resultBytes(ResultForm form, const HashParams& params, const OptionValues& options,
                     const ResultCeiling& ceiling) {
  if (form == ResultForm::Raw) return rawResultBytes(params.outputLen, ceiling);
  const uint64_t saltLength = options.salt ? options.salt->size : kDrawnSaltLen;
  return encodedResultBytes(params.outputLen, saltLength, ceiling);
}

// The raw-hash steps shared by both hashing operations. `saltStorage` holds a
// drawn salt for as long as the caller needs `salt` (the writer records it).
// `reservation` holds the result's memory for as long as the caller makes it.
ResultCode rawHashSteps(ByteView password, const OptionValues& options, ResultForm form,
                        const ResultCeiling& ceiling, ResultReservation& reservation,
                        const OperationSettings& settings, HashParams& params,
                        DrawnSalt& saltStorage, ByteView& salt, SecureBytes& out) {
  ResultCode code = toHashParams(options, params);
  if (code != ResultCode::Ok) return code;
  if (!reservation.grant(resultBytes(form, params, options, ceiling))) {
    return ResultCode::MemoryAllocationError;
  }

  const ByteView secret = secretOf(options);
  if (options.salt) {
    salt = *options.salt;  // any length; the engine refuses one that is too short
  } else {
    code = drawSalt(saltStorage, settings.entropy);
    if (code != ResultCode::Ok) return code;
    salt = ByteView(saltStorage.data(), saltStorage.size());
  }

  SecureBytes output(params.outputLen);
  if (!output.valid()) return ResultCode::MemoryAllocationError;
  code = argon2Compute(params, EngineInputs{password, salt, secret, ByteView()}, output.data(),
                       output.size(), settings.engine);
  if (code != ResultCode::Ok) return code;  // `output` is wiped as it goes
  out = std::move(output);
  return ResultCode::Ok;
}

// Verification with the mismatch still a result code, as the engine's
// vocabulary has it; the public wrapper turns it into `false`.
ResultCode verifyOrMismatch(std::string_view encoded, ByteView password,
                            const OptionValues& options, const EngineSettings& settings) {
  DecodedHash decoded;
  ResultCode code = decodeEncodedHash(encoded, decoded);
  if (code != ResultCode::Ok) return code;

  const HashParams params = paramsOfDecoded(decoded, threadsForLanes(decoded.lanes));
  code = checkHashParams(params);
  if (code != ResultCode::Ok) return code;

  ResultReservation reservation(settings);  // checkHashParams has refused an output of 0 bytes
  if (!reservation.grant(params.outputLen)) return ResultCode::MemoryAllocationError;
  SecureBytes recomputed(params.outputLen);
  if (!recomputed.valid()) return ResultCode::MemoryAllocationError;
  const EngineInputs inputs{password, ByteView(decoded.salt), secretOf(options),
                            ByteView(decoded.associatedData)};
  code = argon2Compute(params, inputs, recomputed.data(), recomputed.size(), settings);
  if (code != ResultCode::Ok) return code;
  // `recomputed` is wiped by its destructor on every way out.
  return tagsEqual(recomputed.view(), ByteView(decoded.tag)) ? ResultCode::Ok
                                                             : ResultCode::VerifyMismatch;
}

}  // namespace

__attribute__((noinline)) bool tagsEqual(ByteView computed, ByteView expected) {
  if (computed.size != expected.size) return false;  // lengths are public
  uint8_t difference = 0;
  for (size_t i = 0; i < computed.size; ++i) {
    difference |= static_cast<uint8_t>(computed.data[i] ^ expected.data[i]);
  }
  // Keep the optimiser from reasoning about the accumulator (and so from
  // inventing an early exit), then turn it into 0/1 without a branch.
  __asm__ volatile("" : "+r"(difference));
  return ((static_cast<uint32_t>(difference) - 1) >> 8) & 1;
}

uint64_t hashWorkingMemory(const OptionValues& options) {
  HashParams params;
  if (toHashParams(options, params) != ResultCode::Ok) return 0;
  if (checkHashParams(params) != ResultCode::Ok) return 0;
  return workingMemoryBytes(params);
}

uint64_t verifyWorkingMemory(std::string_view encoded) {
  DecodedHash decoded;
  if (decodeEncodedHash(encoded, decoded) != ResultCode::Ok) return 0;
  const HashParams params = paramsOfDecoded(decoded, threadsForLanes(decoded.lanes));
  if (checkHashParams(params) != ResultCode::Ok) return 0;
  return workingMemoryBytes(params);
}

ResultCode computeRawHash(ByteView password, const OptionValues& options,
                          const ResultCeiling& ceiling, SecureBytes& out,
                          const OperationSettings& settings) {
  HashParams params;
  DrawnSalt drawn{};
  ByteView salt;
  ResultReservation reservation(settings.engine);
  const ResultCode code = rawHashSteps(password, options, ResultForm::Raw, ceiling, reservation,
                                       settings, params, drawn, salt, out);
  secureWipe(drawn.data(), drawn.size());
  return code;
}

ResultCode computeEncodedHash(ByteView password, const OptionValues& options,
                              const ResultCeiling& ceiling, MiString& out,
                              const OperationSettings& settings) {
  HashParams params;
  DrawnSalt drawn{};
  ByteView salt;
  SecureBytes raw;  // wiped and released on every way out
  ResultReservation reservation(settings.engine);
  ResultCode code = rawHashSteps(password, options, ResultForm::Encoded, ceiling, reservation,
                                 settings, params, drawn, salt, raw);
  if (code == ResultCode::Ok) code = writeEncodedHash(params, salt, raw.view(), out);
  secureWipe(drawn.data(), drawn.size());
  return code;
}

ResultCode verifyEncodedHash(std::string_view encoded, ByteView password,
                             const OptionValues& options, bool& matches,
                             const OperationSettings& settings) {
  matches = false;
  const ResultCode code = verifyOrMismatch(encoded, password, options, settings.engine);
  if (code == ResultCode::VerifyMismatch) return ResultCode::Ok;
  if (code == ResultCode::Ok) matches = true;
  return code;
}

}  // namespace fastargon2
