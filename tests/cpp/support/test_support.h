// Shared helpers for the C++ tests: hex, and the known-answer vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fastargon2::testing {

// Lengths past 32 bits exist only where size_t has 64 bits; on a 32-bit
// host the rows testing the limits above 2^32 - 1 have no input to give.
inline constexpr bool kSizesPast32Bits = SIZE_MAX > UINT32_MAX;
// 2^32 where that is a size, else 0 (and unused).
inline constexpr size_t kSizeOf2To32 = static_cast<size_t>(uint64_t{1} << 32);

std::vector<uint8_t> fromHex(const std::string& hex);
std::string toHex(const uint8_t* data, size_t size);
inline std::string toHex(const std::vector<uint8_t>& bytes) {
  return toHex(bytes.data(), bytes.size());
}

struct VectorCase {
  int algorithm;  // Algorithm enum number (0 d, 1 i, 2 id)
  int version;    // Version enum number (0 -> 0x10, 1 -> 0x13)
  uint32_t memoryCost, timeCost, parallelism, outputLen;
  std::vector<uint8_t> password, salt, secret, data, tag;
  std::string encoded;
  std::string label;  // for test names
};

// Every case of the shared known-answer file.
const std::vector<VectorCase>& knownAnswers();

}  // namespace fastargon2::testing
