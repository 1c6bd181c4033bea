#include "core/encoding/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

// The huge-input test below needs a failing allocation to come back as null
// rather than end an AddressSanitizer build; unused elsewhere. Visible, or the
// sanitizer runtime cannot find it under the project's hidden visibility.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace fastargon2 {
namespace {

using testing::fromHex;
using testing::toHex;

std::string encode(const std::vector<uint8_t>& bytes) {
  std::string out(base64EncodedLength(bytes.size()), '\0');
  const char* end = encodeBase64(ByteView(bytes), out.data());
  EXPECT_EQ(end, out.data() + out.size());
  return out;
}

std::vector<uint8_t> bytesOf(const MiVector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Base64, KnownEncodingsWithoutPadding) {
  struct Row {
    const char* hex;
    const char* text;
  };
  // RFC 4648 section 10 with the padding removed, plus one group that uses
  // every character of the alphabet once, in order.
  const Row rows[] = {
      {"", ""},
      {"66", "Zg"},
      {"666f", "Zm8"},
      {"666f6f", "Zm9v"},
      {"666f6f62", "Zm9vYg"},
      {"666f6f6261", "Zm9vYmE"},
      {"666f6f626172", "Zm9vYmFy"},
      {"00108310518720928b30d38f41149351559761969b71d79f8218a39259a7a29aabb2dbafc31cb3d35db7e3"
       "9ebbf3dfbf",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const Row& row : rows) {
    const std::vector<uint8_t> bytes = fromHex(row.hex);
    EXPECT_EQ(encode(bytes), row.text);
    MiVector<uint8_t> decoded;
    ASSERT_EQ(decodeBase64(row.text, decoded), ResultCode::Ok) << row.text;
    EXPECT_EQ(toHex(bytesOf(decoded)), row.hex);
  }
}

TEST(Base64, RoundTripAndLengthForEveryLengthUpTo70) {
  std::vector<uint8_t> bytes;
  uint32_t state = 0x9e3779b9;
  for (size_t n = 0; n <= 70; ++n) {
    const std::string text = encode(bytes);
    const size_t expected = 4 * (n / 3) + (n % 3 == 0 ? 0 : n % 3 + 1);
    EXPECT_EQ(text.size(), expected) << n;
    EXPECT_EQ(base64EncodedLength(n), expected) << n;
    MiVector<uint8_t> decoded;
    ASSERT_EQ(decodeBase64(text, decoded), ResultCode::Ok) << n;
    EXPECT_EQ(bytesOf(decoded), bytes) << n;
    state = state * 1664525 + 1013904223;
    bytes.push_back(static_cast<uint8_t>(state >> 24));
  }
}

TEST(Base64, EncodeWritesOnlyItsLength) {
  // The PHC writer encodes into storage sized for exactly the string.
  for (const char* hex : {"01", "0102", "010203"}) {
    const std::vector<uint8_t> bytes = fromHex(hex);
    std::string frame = "$$$$$$";
    char* end = encodeBase64(ByteView(bytes), frame.data() + 1);
    const size_t written = base64EncodedLength(bytes.size());
    EXPECT_EQ(end, frame.data() + 1 + written) << hex;
    EXPECT_EQ(frame.substr(0, 1), "$") << hex;
    EXPECT_EQ(frame.substr(1 + written), std::string(5 - written, '$')) << hex;
  }
}

TEST(Base64, RejectsNonCanonicalInput) {
  struct Row {
    std::string text;
    const char* rule;
  };
  const Row rows[] = {
      {"Zg==", "padding"},
      {"Zg=", "padding"},
      {"Zm9vYg==", "padding after full groups"},
      {"=", "padding alone"},
      {"Z", "final group of one character"},
      {"Zm9vY", "final group of one character after a full group"},
      {"Zh", "leftover bits of a one-byte group"},
      {"Zm9", "leftover bits of a two-byte group"},
      {"Zm9vYh", "leftover bits after a full group"},
      {"Zm-v", "URL-safe alphabet"},
      {"Zm_v", "URL-safe alphabet"},
      {"Zm9v$", "separator"},
      {"Zm9v\n", "trailing newline"},
      {" Zm9v", "leading space"},
      {"Zm 9v", "inner space"},
      {"Zm\tv", "tab"},
      {std::string("Zm\0v", 4), "NUL inside a group"},
      {"Zm\xc3\xa4", "non-ASCII bytes"},
      {"Zm9v\xff", "high byte"},
  };
  for (const Row& row : rows) {
    MiVector<uint8_t> decoded{1, 2, 3};
    EXPECT_EQ(decodeBase64(row.text, decoded), ResultCode::DecodingFail) << row.rule;
    EXPECT_TRUE(decoded.empty()) << row.rule;
    EXPECT_EQ(decoded.capacity(), 0u) << row.rule;
  }
}

TEST(Base64, EachByteStringHasOneAcceptedForm) {
  // One byte: the second character carries 4 spare bits, so only 4 of the 64
  // characters are accepted there; two bytes: the third carries 2, so 16.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string oneByteEndings, twoByteEndings;
  for (char c : alphabet) {
    MiVector<uint8_t> decoded;
    if (decodeBase64(std::string("Z") + c, decoded) == ResultCode::Ok) oneByteEndings += c;
    if (decodeBase64(std::string("Zm") + c, decoded) == ResultCode::Ok) twoByteEndings += c;
  }
  EXPECT_EQ(oneByteEndings, "AQgw");
  EXPECT_EQ(twoByteEndings, "AEIMQUYcgkosw048");

  // And no byte outside the alphabet is ever data, in any position of a group.
  for (int byte = 0; byte < 256; ++byte) {
    if (alphabet.find(static_cast<char>(byte)) != std::string::npos) continue;
    for (size_t position = 0; position < 4; ++position) {
      std::string text = "AAAA";
      text[position] = static_cast<char>(byte);
      MiVector<uint8_t> decoded;
      EXPECT_EQ(decodeBase64(text, decoded), ResultCode::DecodingFail)
          << byte << " at " << position;
    }
  }
}

TEST(Base64, StorageThatCannotBeAllocatedIsAnErrorValue) {
  // A view far larger than any address space: the output cannot be stored,
  // and the decoder must say so before it reads a single character. On a
  // 32-bit host, the largest view whose output is past what a vector holds.
  const char text[] = "AAAA";
  const size_t hugeSize =
      testing::kSizesPast32Bits ? static_cast<size_t>(uint64_t{1} << 52) : SIZE_MAX / 4 * 4;
  const std::string_view huge(text, hugeSize);
  MiVector<uint8_t> decoded{1};
  EXPECT_EQ(decodeBase64(huge, decoded), ResultCode::MemoryAllocationError);
  EXPECT_TRUE(decoded.empty());
}

}  // namespace
}  // namespace fastargon2
