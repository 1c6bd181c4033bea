// The WebAssembly module's exports: the three operations over a CallRecord,
// the buffers the JavaScript side fills, and the result-code table, so that
// messages and statuses have one copy. Everything before the operation
// (argument types, option keys and their conversion messages) is the
// JavaScript side's, as the bridge's is for the add-on. Two questions that
// compute nothing, the reading of a stored string and the parameter limits,
// are what lib/core-answers.js asks for the helpers, so that they keep no
// reader or limits of their own.
#include <cstring>

#include "core/encoding/phc_string.h"
#include "core/engine/block_kernel.h"
#include "core/hash_operations.h"
#include "core/hash_params.h"
#include "core/memory/module_allocator.h"
#include "core/memory/secure_bytes.h"
#include "core/result_code.h"
#include "surface/wasm/call_record.h"

#define ARGON2_WASM_EXPORT(name) \
  extern "C" __attribute__((export_name(#name), visibility("default")))

namespace fastargon2::wasm {
namespace {

OptionValues optionsOf(const CallRecord& call) {
  OptionValues v;
  const uint32_t p = call.present;
  if (p & kMemoryCost) v.memoryCost = call.memoryCost;
  if (p & kTimeCost) v.timeCost = call.timeCost;
  if (p & kOutputLen) v.outputLen = call.outputLen;
  if (p & kParallelism) v.parallelism = call.parallelism;
  if (p & kAlgorithm) v.algorithm = static_cast<Algorithm>(call.algorithm);
  if (p & kVersion) v.version = static_cast<Version>(call.version);
  if (p & kSecret) v.secret = ByteView(call.secret, call.secretLength);
  if (p & kSalt) v.salt = ByteView(call.salt, call.saltLength);
  return v;
}

ByteView passwordOf(const CallRecord& call) { return ByteView(call.password, call.passwordLength); }

}  // namespace
}  // namespace fastargon2::wasm

using namespace fastargon2;
using namespace fastargon2::wasm;

// Zeroed storage for an input, or 0 when there is no room.
ARGON2_WASM_EXPORT(argon2_alloc) uint8_t* argon2Alloc(uint32_t size) {
  return static_cast<uint8_t*>(moduleZalloc(size == 0 ? 1 : size));
}

// Wipes and frees what argon2_alloc or an operation handed out.
ARGON2_WASM_EXPORT(argon2_release) void argon2Release(uint8_t* data, uint32_t size) {
  releaseSecure(data, size);
}

// What the JavaScript host can take from linear memory: a result's length is
// a 32-bit field, and the string must fit the shortest string limit among
// the engines that run the module (V8's on 32-bit hosts).
constexpr ResultCeiling kHostResultCeiling{(uint64_t{1} << 32) - 1, (uint64_t{1} << 28) - 16};

ARGON2_WASM_EXPORT(argon2_hash_raw) int32_t argon2HashRaw(CallRecord* call) {
  SecureBytes raw;
  const ResultCode code =
      computeRawHash(passwordOf(*call), optionsOf(*call), kHostResultCeiling, raw);
  if (code != ResultCode::Ok) return static_cast<int32_t>(code);
  call->outputLength = static_cast<uint32_t>(raw.size());
  call->output = raw.release();
  return 0;
}

ARGON2_WASM_EXPORT(argon2_hash_encoded) int32_t argon2HashEncoded(CallRecord* call) {
  MiString encoded;
  const ResultCode code =
      computeEncodedHash(passwordOf(*call), optionsOf(*call), kHostResultCeiling, encoded);
  if (code != ResultCode::Ok) return static_cast<int32_t>(code);
  SecureBytes copy(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
  if (!copy.valid()) return static_cast<int32_t>(ResultCode::MemoryAllocationError);
  call->outputLength = static_cast<uint32_t>(copy.size());
  call->output = copy.release();
  return 0;
}

ARGON2_WASM_EXPORT(argon2_verify) int32_t argon2Verify(CallRecord* call) {
  bool matches = false;
  const std::string_view encoded(reinterpret_cast<const char*>(call->encoded), call->encodedLength);
  const ResultCode code = verifyEncodedHash(encoded, passwordOf(*call), optionsOf(*call), matches);
  call->matches = matches ? 1 : 0;
  return static_cast<int32_t>(code);
}

// Reads call->encoded as verification reads it and, when it reads, leaves
// its variant (the Algorithm position), version number, m, t, p, salt length
// and tag length in algorithm, version, memoryCost, timeCost, parallelism,
// saltLength and outputLength. Nothing is computed and nothing stays
// allocated.
ARGON2_WASM_EXPORT(argon2_read_stored) int32_t argon2ReadStored(CallRecord* call) {
  DecodedHash decoded;
  const std::string_view encoded(reinterpret_cast<const char*>(call->encoded), call->encodedLength);
  const ResultCode code = decodeEncodedHash(encoded, decoded);
  if (code != ResultCode::Ok) return static_cast<int32_t>(code);
  call->algorithm = decoded.variant;
  call->version = decoded.version;
  call->memoryCost = decoded.memoryCost;
  call->timeCost = decoded.timeCost;
  call->parallelism = decoded.lanes;
  call->saltLength = static_cast<uint32_t>(decoded.salt.size());
  call->outputLength = static_cast<uint32_t>(decoded.tag.size());
  return 0;
}

// The first parameter limit the options break, in hashing's order, or 0:
// the check a hash makes before it allocates, without the hash.
ARGON2_WASM_EXPORT(argon2_check_options) int32_t argon2CheckOptions(const CallRecord* call) {
  HashParams params;
  return static_cast<int32_t>(toHashParams(optionsOf(*call), params));
}

// The memory cost in KiB a call asks for: its stored string's m (0 when it
// does not read), else its memoryCost or the default. What lib/wasm's
// runner weighs an instance's grown memory against.
ARGON2_WASM_EXPORT(argon2_memory_cost) uint32_t argon2MemoryCost(const CallRecord* call) {
  if (call->encoded == nullptr)
    return call->present & kMemoryCost ? call->memoryCost : kDefaultMemoryCost;
  DecodedHash decoded;
  const std::string_view encoded(reinterpret_cast<const char*>(call->encoded), call->encodedLength);
  return decodeEncodedHash(encoded, decoded) == ResultCode::Ok ? decoded.memoryCost : 0;
}

// A code's fixed message (its bytes at the pointer, its length from
// argon2_result_message_length) and the status it becomes.
ARGON2_WASM_EXPORT(argon2_result_message) const char* argon2ResultMessage(int32_t code) {
  return resultMessage(static_cast<ResultCode>(code)).data();
}
ARGON2_WASM_EXPORT(argon2_result_message_length) uint32_t argon2ResultMessageLength(int32_t code) {
  return static_cast<uint32_t>(resultMessage(static_cast<ResultCode>(code)).size());
}
ARGON2_WASM_EXPORT(argon2_result_status) int32_t argon2ResultStatus(int32_t code) {
  return static_cast<int32_t>(resultStatus(static_cast<ResultCode>(code)));
}

// The block kernel this module computes with ("simd128" or "portable").
ARGON2_WASM_EXPORT(argon2_block_kernel) const char* argon2BlockKernel() {
  return blockKernelName(activeBlockKernel());
}
