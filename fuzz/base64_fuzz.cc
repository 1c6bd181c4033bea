// The strict Base64 decoder against a bit-at-a-time reference: the same
// inputs are accepted, to the same bytes, and an accepted text is exactly
// what the encoder writes for those bytes. The input read as raw bytes must
// also survive encode-then-decode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/base64.h"
#include "fuzz_check.h"

using namespace fastargon2;

namespace {

int sextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Accumulate 6 bits per character, emit whole bytes; what is left over must
// be fewer than 6 bits and all zero.
std::optional<std::vector<uint8_t>> referenceDecode(std::string_view text) {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int held = 0;
  for (unsigned char c : text) {
    const int value = sextetOf(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> held));
    }
  }
  if (held >= 6) return std::nullopt;  // a lone final character
  if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  MiVector<uint8_t> decoded{1, 2, 3};  // a failure must leave it empty
  const ResultCode code = decodeBase64(text, decoded);
  const auto expected = referenceDecode(text);
  FUZZ_CHECK(code == ResultCode::Ok || code == ResultCode::DecodingFail);
  FUZZ_CHECK((code == ResultCode::Ok) == expected.has_value());
  if (code == ResultCode::Ok) {
    FUZZ_CHECK(decoded.size() == expected->size());
    FUZZ_CHECK(decoded.empty() ||
               std::memcmp(decoded.data(), expected->data(), decoded.size()) == 0);
    FUZZ_CHECK(base64EncodedLength(decoded.size()) == size);
    std::string again(size, '\0');
    FUZZ_CHECK(encodeBase64(ByteView(decoded), again.data()) == again.data() + size);
    FUZZ_CHECK(again == text);
  } else {
    FUZZ_CHECK(decoded.empty() && decoded.capacity() == 0);
  }

  // Any bytes: the encoding has the promised length and decodes back.
  // Framed by guard bytes: the writer fills storage sized exactly.
  const size_t length = base64EncodedLength(size);
  std::string framed = "prefix" + std::string(length, '\0') + "suffix";
  FUZZ_CHECK(encodeBase64(ByteView(data, size), framed.data() + 6) == framed.data() + 6 + length);
  FUZZ_CHECK(std::string_view(framed).substr(0, 6) == "prefix");
  FUZZ_CHECK(std::string_view(framed).substr(6 + length) == "suffix");
  MiVector<uint8_t> back;
  FUZZ_CHECK(decodeBase64(std::string_view(framed).substr(6, length), back) == ResultCode::Ok);
  FUZZ_CHECK(back.size() == size);
  FUZZ_CHECK(size == 0 || std::memcmp(back.data(), data, size) == 0);
  return 0;
}
