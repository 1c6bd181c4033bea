// The PHC string reader on arbitrary bytes. It must never crash or leak;
// what it accepts, written again from the decoded record, reads back to the
// same record, and that written string is a fixed point of read-then-write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/encoding/phc_string.h"
#include "fuzz_check.h"
#include "fuzz_records.h"

using namespace fastargon2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  DecodedHash record;
  record.memoryCost = 12345;  // a failed read must leave the record as it was
  const ResultCode code = decodeEncodedHash(text, record);
  if (code != ResultCode::Ok) {
    FUZZ_CHECK(acceptableReaderFailure(code));
    FUZZ_CHECK(record.memoryCost == 12345 && record.salt.empty() && record.tag.empty() &&
               record.associatedData.empty());
    return 0;
  }

  FUZZ_CHECK(record.variant <= 2);
  FUZZ_CHECK(record.version == 0x10 || record.version == 0x13);
  FUZZ_CHECK(record.tag.size() >= 4 && record.salt.size() >= 8);
  FUZZ_CHECK(record.timeCost >= 1 && record.lanes >= 1 && record.lanes <= 0xFFFFFF);
  FUZZ_CHECK(record.memoryCost >= 8 && record.memoryCost >= 8u * record.lanes);

  // The writer records neither a secret nor associated data; everything
  // else it must reproduce exactly.
  MiString written;
  FUZZ_CHECK(writeRecord(record, written) == ResultCode::Ok);
  // Canonical numbers and Base64 are never longer than what was read; only
  // a missing version field ("$v=16") can make the written form longer.
  FUZZ_CHECK(written.size() <= size + 5);
  DecodedHash reread;
  FUZZ_CHECK(decodeEncodedHash(written, reread) == ResultCode::Ok);
  FUZZ_CHECK(sameRecordWithoutData(record, reread));
  FUZZ_CHECK(reread.associatedData.empty());

  MiString rewritten;
  FUZZ_CHECK(writeRecord(reread, rewritten) == ResultCode::Ok);
  FUZZ_CHECK(rewritten == written);
  return 0;
}
