#include "core/encoding/base64.h"

#include <array>

namespace fastargon2 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to its 6-bit value or to kInvalid, so one OR over a group
// tells whether any of its characters is outside the alphabet.
constexpr uint32_t kInvalid = 0x100;

constexpr std::array<uint32_t, 256> makeDecodeTable() {
  std::array<uint32_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (uint32_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<uint32_t, 256> kDecode = makeDecodeTable();

inline uint32_t sextet(const char* text, size_t i) {
  return kDecode[static_cast<uint8_t>(text[i])];
}

}  // namespace

size_t base64EncodedLength(size_t byteCount) {
  const size_t tail = byteCount % 3;
  return byteCount / 3 * 4 + (tail == 0 ? 0 : tail + 1);
}

char* encodeBase64(ByteView bytes, char* dst) {
  const uint8_t* src = bytes.data;
  size_t remaining = bytes.size;
  for (; remaining >= 3; remaining -= 3, src += 3, dst += 4) {
    const uint32_t v = uint32_t{src[0]} << 16 | uint32_t{src[1]} << 8 | src[2];
    dst[0] = kAlphabet[v >> 18];
    dst[1] = kAlphabet[(v >> 12) & 63];
    dst[2] = kAlphabet[(v >> 6) & 63];
    dst[3] = kAlphabet[v & 63];
  }
  if (remaining == 1) {
    dst[0] = kAlphabet[src[0] >> 2];
    dst[1] = kAlphabet[(src[0] & 3) << 4];
    dst += 2;
  } else if (remaining == 2) {
    const uint32_t v = uint32_t{src[0]} << 8 | src[1];
    dst[0] = kAlphabet[v >> 10];
    dst[1] = kAlphabet[(v >> 4) & 63];
    dst[2] = kAlphabet[(v & 15) << 2];
    dst += 3;
  }
  return dst;
}

ResultCode decodeBase64(std::string_view text, MiVector<uint8_t>& out) {
  MiVector<uint8_t> decoded;
  const size_t n = text.size();
  const size_t tail = n % 4;
  if (tail == 1) {
    out = MiVector<uint8_t>();
    return ResultCode::DecodingFail;
  }
  // floor(3n/4), formed without overflowing 3n.
  const size_t length = n / 4 * 3 + tail * 3 / 4;
  if (!reserveOrFail(decoded, length)) {
    out = MiVector<uint8_t>();
    return ResultCode::MemoryAllocationError;
  }
  decoded.resize(length);

  const char* src = text.data();
  uint8_t* dst = decoded.data();
  uint32_t bad = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4, dst += 3) {
    const uint32_t a = sextet(src, i), b = sextet(src, i + 1);
    const uint32_t c = sextet(src, i + 2), d = sextet(src, i + 3);
    bad |= a | b | c | d;
    const uint32_t v = a << 18 | b << 12 | c << 6 | d;
    dst[0] = static_cast<uint8_t>(v >> 16);
    dst[1] = static_cast<uint8_t>(v >> 8);
    dst[2] = static_cast<uint8_t>(v);
  }
  if (tail == 2) {
    const uint32_t a = sextet(src, i), b = sextet(src, i + 1);
    // The low 4 bits of the second character fill no byte and must be zero.
    bad |= a | b | (b & 15 ? kInvalid : 0);
    dst[0] = static_cast<uint8_t>(a << 2 | b >> 4);
  } else if (tail == 3) {
    const uint32_t a = sextet(src, i), b = sextet(src, i + 1), c = sextet(src, i + 2);
    // The low 2 bits of the third character fill no byte and must be zero.
    bad |= a | b | c | (c & 3 ? kInvalid : 0);
    const uint32_t v = a << 10 | b << 4 | c >> 2;
    dst[0] = static_cast<uint8_t>(v >> 8);
    dst[1] = static_cast<uint8_t>(v);
  }
  if (bad & kInvalid) {
    out = MiVector<uint8_t>();
    return ResultCode::DecodingFail;
  }
  out = std::move(decoded);
  return ResultCode::Ok;
}

}  // namespace fastargon2
