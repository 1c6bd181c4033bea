#include "core/encoding/phc_string.h"

#include <charconv>
#include <cstring>
#include <iterator>

#include "core/encoding/base64.h"

namespace fastargon2 {

namespace {

constexpr uint64_t kMaxField = 0xFFFFFFFF;  // lengths and numbers are 32-bit

size_t decimalDigits(uint32_t value) {
  size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Fills storage sized for exactly the computed length; a field that would
// not fit is reported rather than written past the end.
class BoundedWriter {
 public:
  BoundedWriter(char* begin, size_t length) : next_(begin), end_(begin + length) {}

  bool text(std::string_view field) {
    if (field.size() > static_cast<size_t>(end_ - next_)) return false;
    std::memcpy(next_, field.data(), field.size());
    next_ += field.size();
    return true;
  }

  bool number(uint32_t value) {
    const auto [end, error] = std::to_chars(next_, end_, value);
    if (error != std::errc()) return false;
    next_ = end;
    return true;
  }

  bool base64(ByteView bytes) {
    if (base64EncodedLength(bytes.size) > static_cast<size_t>(end_ - next_)) return false;
    next_ = encodeBase64(bytes, next_);
    return true;
  }

  bool full() const { return next_ == end_; }

 private:
  char* next_;
  char* const end_;
};

// A run of digits at the start of text under the number rule: at least one
// digit, no leading zero unless the number is "0", at most 4294967295.
// `consumed` is the length of the run.
bool readNumber(std::string_view text, uint32_t& value, size_t& consumed) {
  size_t i = 0;
  uint64_t accumulated = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    accumulated = accumulated * 10 + static_cast<uint64_t>(text[i] - '0');
    if (accumulated > kMaxField) return false;
    ++i;
  }
  if (i == 0 || (i > 1 && text[0] == '0')) return false;
  value = static_cast<uint32_t>(accumulated);
  consumed = i;
  return true;
}

// A pair value for "m", "t" or "p": the whole value must be one number.
bool readWholeNumber(std::string_view text, uint32_t& value) {
  size_t consumed = 0;
  return readNumber(text, value, consumed) && consumed == text.size();
}

ResultCode readPairs(std::string_view segment, DecodedHash& record) {
  bool haveMemory = false, haveTime = false, haveLanes = false;
  size_t start = 0;
  // A "," that is the segment's last byte ends the loop: no empty pair after it.
  while (start < segment.size()) {
    const size_t comma = segment.find(',', start);
    const size_t end = comma == std::string_view::npos ? segment.size() : comma;
    const std::string_view pair = segment.substr(start, end - start);

    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return ResultCode::DecodingFail;
    const std::string_view key = pair.substr(0, equals);
    const std::string_view value = pair.substr(equals + 1);
    if (key == "m") {
      if (!readWholeNumber(value, record.memoryCost)) return ResultCode::DecodingFail;
      haveMemory = true;
    } else if (key == "t") {
      if (!readWholeNumber(value, record.timeCost)) return ResultCode::DecodingFail;
      haveTime = true;
    } else if (key == "p") {
      if (!readWholeNumber(value, record.lanes)) return ResultCode::DecodingFail;
      haveLanes = true;
    } else if (key == "data") {
      const ResultCode code = decodeBase64(value, record.associatedData);
      if (code != ResultCode::Ok) return code;
    }
    // Any other key, the empty one included, is someone else's extension.

    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return haveMemory && haveTime && haveLanes ? ResultCode::Ok : ResultCode::DecodingFail;
}

ResultCode checkDecoded(const DecodedHash& record) {
  const ResultCode lengths = checkTagAndSaltLengths(record.tag.size(), record.salt.size());
  if (lengths != ResultCode::Ok) return lengths;
  if (record.associatedData.size() > kMaxField) return ResultCode::AdTooLong;
  // The tag length is checked above, so the parameter check decides by the
  // costs alone, in the order hashing uses.
  return checkHashParams(paramsOfDecoded(record, 1));
}

}  // namespace

ResultCode writeEncodedHash(const HashParams& params, ByteView salt, ByteView tag, MiString& out) {
  const ResultCode lengths = checkTagAndSaltLengths(tag.size, salt.size);
  if (lengths != ResultCode::Ok) return lengths;
  // The lengths are checked above; what is left is hashing's own parameter
  // check (costs, then threads), with the tag's length as the output length.
  HashParams written = params;
  written.outputLen = static_cast<uint32_t>(tag.size);
  const ResultCode check = checkHashParams(written);
  if (check != ResultCode::Ok) return check;
  if (params.variant >= std::size(kVariantNames)) return ResultCode::EncodingFail;
  const std::string_view variant = kVariantNames[params.variant];

  // "$" variant "$v=" "$m=" ",t=" ",p=" "$" "$": 15 fixed characters.
  const size_t length = 15 + variant.size() + decimalDigits(params.version) +
                        decimalDigits(params.memoryCost) + decimalDigits(params.timeCost) +
                        decimalDigits(params.lanes) + base64EncodedLength(salt.size) +
                        base64EncodedLength(tag.size);
  MiString encoded;
  if (!reserveOrFail(encoded, length)) return ResultCode::MemoryAllocationError;

  encoded.resize(length);
  BoundedWriter writer(encoded.data(), length);
  const bool fits = writer.text("$") && writer.text(variant) && writer.text("$v=") &&
                    writer.number(params.version) && writer.text("$m=") &&
                    writer.number(params.memoryCost) && writer.text(",t=") &&
                    writer.number(params.timeCost) && writer.text(",p=") &&
                    writer.number(params.lanes) && writer.text("$") && writer.base64(salt) &&
                    writer.text("$") && writer.base64(tag) && writer.full();
  if (!fits) return ResultCode::EncodingFail;
  out = std::move(encoded);
  return ResultCode::Ok;
}

ResultCode decodeEncodedHash(std::string_view text, DecodedHash& out) {
  constexpr ResultCode kFail = ResultCode::DecodingFail;
  constexpr auto npos = std::string_view::npos;
  if (text.empty() || text.size() > kMaxField || text[0] != '$') return kFail;

  // Decoded into a local record so that a failure leaves nothing behind.
  DecodedHash record;
  // The longest name that matches: "argon2i" is a prefix of "argon2id".
  size_t pos = 0;
  for (uint32_t code = 0; code < std::size(kVariantNames); ++code) {
    const std::string_view name = kVariantNames[code];
    if (name.size() + 1 > pos && text.substr(1, name.size()) == name) {
      record.variant = code;
      pos = name.size() + 1;
    }
  }
  if (pos == 0) return kFail;

  record.version = kVersion10;
  if (text.substr(pos, 3) == "$v=") {
    size_t consumed = 0;
    if (!readNumber(text.substr(pos + 3), record.version, consumed)) return kFail;
    pos += 3 + consumed;
  }

  if (pos >= text.size() || text[pos] != '$') return kFail;
  ++pos;
  const size_t segmentEnd = text.find('$', pos);
  if (segmentEnd == npos || segmentEnd == pos) return kFail;
  ResultCode code = readPairs(text.substr(pos, segmentEnd - pos), record);
  if (code != ResultCode::Ok) return code;

  const size_t saltStart = segmentEnd + 1;
  const size_t saltEnd = text.find('$', saltStart);
  if (saltEnd == npos) return kFail;
  code = decodeBase64(text.substr(saltStart, saltEnd - saltStart), record.salt);
  if (code != ResultCode::Ok) return code;
  // The tag runs to the end; a further "$" or a newline is not Base64 and fails.
  code = decodeBase64(text.substr(saltEnd + 1), record.tag);
  if (code != ResultCode::Ok) return code;

  code = checkDecoded(record);
  if (code != ResultCode::Ok) return code;
  // Only after the value checks, so a bad cost outranks an unknown version.
  if (record.version != kVersion10 && record.version != kVersion13) return kFail;

  out = std::move(record);
  return ResultCode::Ok;
}

HashParams paramsOfDecoded(const DecodedHash& decoded, uint32_t threads) {
  HashParams params;
  params.variant = decoded.variant;
  params.version = decoded.version;
  params.memoryCost = decoded.memoryCost;
  params.timeCost = decoded.timeCost;
  params.lanes = decoded.lanes;
  params.threads = threads;
  params.outputLen = static_cast<uint32_t>(decoded.tag.size());  // the decoder bounds it
  return params;
}

}  // namespace fastargon2
