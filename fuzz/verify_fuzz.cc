// Verification of hostile stored strings with small costs. The input is
// "<encoded>\0<password>\0<secret>" (the secret part optional). Strings
// whose m, t or p would make one execution slow are skipped after the
// reader has parsed them. Checked: the outcome is the reader's failure or
// the truth (the recomputed tag equals the stored one); the same record
// with its true tag verifies as true, and as false with another password.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/encoding/phc_string.h"
#include "core/engine/argon2_engine.h"
#include "core/hash_operations.h"
#include "fuzz_check.h"
#include "fuzz_records.h"

using namespace fastargon2;

namespace {

constexpr uint32_t kFuzzMaxMemory = 64;  // KiB
constexpr uint32_t kFuzzMaxTime = 2;
constexpr uint32_t kFuzzMaxLanes = 8;  // m <= 64 allows no more anyway

std::string_view cut(std::string_view& rest) {
  const size_t nul = rest.find('\0');
  const std::string_view head = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return head;
}

bool verifies(std::string_view encoded, ByteView password, const OptionValues& options) {
  bool matches = true;
  FUZZ_CHECK(verifyEncodedHash(encoded, password, options, matches) == ResultCode::Ok);
  return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view encoded = cut(rest);
  const bool hasSecret = rest.find('\0') != std::string_view::npos;
  const ByteView password(cut(rest));
  const ByteView secretBytes(rest);
  OptionValues options;
  if (hasSecret) options.secret = secretBytes;

  DecodedHash record;
  const ResultCode decoded = decodeEncodedHash(encoded, record);
  if (decoded == ResultCode::Ok &&
      (record.memoryCost > kFuzzMaxMemory || record.timeCost > kFuzzMaxTime ||
       record.lanes > kFuzzMaxLanes)) {
    return 0;
  }

  bool matches = true;
  const ResultCode code = verifyEncodedHash(encoded, password, options, matches);
  if (decoded != ResultCode::Ok) {
    FUZZ_CHECK(code == decoded && !matches);
    return 0;
  }
  FUZZ_CHECK(code == ResultCode::Ok);

  HashParams params = paramsOf(record);
  params.threads = params.lanes;
  SecureBytes truth(record.tag.size());
  const EngineInputs inputs{password, ByteView(record.salt), hasSecret ? secretBytes : ByteView(),
                            ByteView(record.associatedData)};
  FUZZ_CHECK(argon2Compute(params, inputs, truth.data(), truth.size()) == ResultCode::Ok);
  const bool same = std::memcmp(truth.data(), record.tag.data(), truth.size()) == 0;
  FUZZ_CHECK(matches == same);

  // The writer cannot record associated data, so only data-free records get
  // the positive check.
  if (!record.associatedData.empty()) return 0;
  DecodedHash genuine = record;
  std::memcpy(genuine.tag.data(), truth.data(), truth.size());
  MiString written;
  FUZZ_CHECK(writeRecord(genuine, written) == ResultCode::Ok);
  FUZZ_CHECK(verifies(written, password, options));

  uint8_t other[1] = {static_cast<uint8_t>(password.size ? password.data[0] ^ 1 : 'x')};
  FUZZ_CHECK(!verifies(written, ByteView(other, 1), options));  // always another password
  if (hasSecret) FUZZ_CHECK(!verifies(written, password, OptionValues()) || secretBytes.size == 0);
  return 0;
}
