// Shared helpers for the C++ tests: hex, and the known-answer vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace argon2native::testing {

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

}  // namespace argon2native::testing
