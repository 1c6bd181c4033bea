// The PHC string writer on parameter sets and byte strings built from the
// input: it fails with the first code of its fixed check order, and a string
// it writes has the promised length, reads back to the same record and is
// written again byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/encoding/base64.h"
#include "core/encoding/phc_string.h"
#include "fuzz_check.h"
#include "fuzz_records.h"

using namespace fastargon2;

namespace {

// Turns one fuzz input into a parameter set, a salt and a tag, then compares the writer with a
// small model of it. The input is consumed front to back through one shared position, so the order
// of the reads fixes what each byte means. The model predicts the result code first; a refusal
// ends the run, and a success goes on to the length, read-back and rewrite checks.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t u32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  // Past the end it yields zeros, so even an empty input gives a full parameter set.
  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  ByteView take(size_t count) {
    count = std::min(count, size_ - position_);
    const ByteView view(data_ + position_, count);
    position_ += count;
    return view;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Small numbers are far more interesting to the checks than uniform ones.
uint32_t shaped(uint32_t raw, uint8_t selector) {
  switch (selector & 3) {
    case 0:
      return raw & 0xF;
    case 1:
      return raw & 0xFFFF;
    case 2:
      return raw;
    default:
      // The top sixteen values, 0xFFFFFFF0 to 0xFFFFFFFF, where arithmetic on a number could wrap.
      return 0xFFFFFFFFu - (raw & 0xF);
  }
}

size_t digits(uint32_t value) {
  size_t n = 1;
  while (value >= 10) value /= 10, ++n;
  return n;
}

ResultCode expectedCode(const HashParams& p, size_t saltSize, size_t tagSize) {
  if (tagSize < 4) return ResultCode::OutputTooShort;
  if (saltSize < 8) return ResultCode::SaltTooShort;
  // The product wraps at 32 bits: lanes = 0x20000000 gives 0, so memoryCost = 8 passes here and,
  // with a nonzero timeCost, the result is LanesTooMany.
  if (p.memoryCost < 8 || p.memoryCost < static_cast<uint32_t>(8u * p.lanes)) {
    return ResultCode::MemoryTooLittle;
  }
  if (p.timeCost == 0) return ResultCode::TimeTooSmall;
  if (p.lanes == 0) return ResultCode::LanesTooFew;
  if (p.lanes > 0xFFFFFF) return ResultCode::LanesTooMany;
  if (p.threads == 0) return ResultCode::ThreadsTooFew;
  if (p.threads > 0xFFFFFF) return ResultCode::ThreadsTooMany;
  if (p.variant > 2) return ResultCode::EncodingFail;
  return ResultCode::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  HashParams params;
  const uint8_t shapes = in.byte();
  params.variant = in.byte() % 4;  // 3 is not a variant
  params.version = (in.byte() & 1) ? 0x13 : 0x10;
  // Two bits of shapes pick each number's range: 0xE4 keeps memoryCost under 16, timeCost under
  // 65536, lanes as read and threads near the maximum.
  params.memoryCost = shaped(in.u32(), shapes);
  params.timeCost = shaped(in.u32(), shapes >> 2);
  params.lanes = shaped(in.u32(), shapes >> 4);
  params.threads = shaped(in.u32(), shapes >> 6);
  const ByteView salt = in.take(in.byte() % 64);
  const ByteView tag = in.take(in.byte() % 80);
  params.outputLen = static_cast<uint32_t>(tag.size);

  MiString written = "untouched";
  const ResultCode code = writeEncodedHash(params, salt, tag, written);
  FUZZ_CHECK(code == expectedCode(params, salt.size, tag.size));
  if (code != ResultCode::Ok) {
    // A refused write must leave the caller's string as it was.
    FUZZ_CHECK(written == "untouched");
    return 0;
  }

  // 24 counts the fixed characters of $argon2i$v=19$m=,t=,p=$$; argon2id has one letter more, and
  // both versions take two digits.
  const size_t length = 24 + (params.variant == 2) + digits(params.memoryCost) +
                        digits(params.timeCost) + digits(params.lanes) +
                        base64EncodedLength(salt.size) + base64EncodedLength(tag.size);
  FUZZ_CHECK(written.size() == length);

  DecodedHash record;
  FUZZ_CHECK(decodeEncodedHash(written, record) == ResultCode::Ok);
  FUZZ_CHECK(record.variant == params.variant && record.version == params.version);
  // threads is not compared, because the text has no field for it.
  FUZZ_CHECK(record.memoryCost == params.memoryCost && record.timeCost == params.timeCost &&
             record.lanes == params.lanes);
  FUZZ_CHECK(record.salt.size() == salt.size &&
             std::memcmp(record.salt.data(), salt.data, salt.size) == 0);
  FUZZ_CHECK(record.tag.size() == tag.size &&
             std::memcmp(record.tag.data(), tag.data, tag.size) == 0);
  FUZZ_CHECK(record.associatedData.empty());

  MiString again;
  FUZZ_CHECK(writeRecord(record, again) == ResultCode::Ok);
  FUZZ_CHECK(again == written);
  return 0;
}
