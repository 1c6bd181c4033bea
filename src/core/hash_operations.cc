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

// What the raw-hash steps leave: a result code and, once it is Ok, the
// parameters, the salt and the tag. A drawn salt lives here for as long as
// the caller needs it (the writer records it) and is wiped with it.
struct RawHash {
  ResultCode code = ResultCode::Ok;
  HashParams params;
  SecureBytes tag;  // wiped on every way out

  RawHash() = default;
  RawHash(RawHash&&) = default;
  RawHash& operator=(RawHash&&) = delete;
  ~RawHash() { secureWipe(drawn_.data(), drawn_.size()); }

  ByteView salt() const { return drawnSalt_ ? ByteView(drawn_.data(), drawn_.size()) : given_; }
  void takeSalt(ByteView given) { given_ = given; }
  ResultCode drawSaltFrom(const EntropySource& entropy) {
    drawnSalt_ = true;
    return drawSalt(drawn_, entropy);
  }

 private:
  ByteView given_;
  bool drawnSalt_ = false;
  DrawnSalt drawn_{};
};

// The raw-hash steps shared by both hashing operations. `reservation` holds
// the result's memory for as long as the caller makes it.
RawHash rawHashSteps(ByteView password, const OptionValues& options, ResultForm form,
                     const ResultCeiling& ceiling, ResultReservation& reservation,
                     const OperationSettings& settings) {
  RawHash raw;
  raw.code = toHashParams(options, raw.params);
  if (raw.code != ResultCode::Ok) return raw;
  if (!reservation.grant(resultBytes(form, raw.params, options, ceiling))) {
    raw.code = ResultCode::MemoryAllocationError;
    return raw;
  }

  if (options.salt) {
    raw.takeSalt(*options.salt);  // any length; the engine refuses one that is too short
  } else {
    raw.code = raw.drawSaltFrom(settings.entropy);
    if (raw.code != ResultCode::Ok) return raw;
  }

  raw.tag = SecureBytes(raw.params.outputLen);
  if (!raw.tag.valid()) {
    raw.code = ResultCode::MemoryAllocationError;
    return raw;
  }
  raw.code =
      argon2Compute(raw.params, EngineInputs{password, raw.salt(), secretOf(options), ByteView()},
                    raw.tag.data(), raw.tag.size(), settings.engine);
  return raw;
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
  ResultReservation reservation(settings.engine);
  RawHash raw = rawHashSteps(password, options, ResultForm::Raw, ceiling, reservation, settings);
  if (raw.code == ResultCode::Ok) out = std::move(raw.tag);
  return raw.code;
}

ResultCode computeEncodedHash(ByteView password, const OptionValues& options,
                              const ResultCeiling& ceiling, MiString& out,
                              const OperationSettings& settings) {
  ResultReservation reservation(settings.engine);
  const RawHash raw =
      rawHashSteps(password, options, ResultForm::Encoded, ceiling, reservation, settings);
  if (raw.code != ResultCode::Ok) return raw.code;
  return writeEncodedHash(raw.params, raw.salt(), raw.tag.view(), out);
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
