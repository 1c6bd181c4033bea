#include "support/test_support.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace fastargon2::testing {

std::vector<uint8_t> fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  std::vector<uint8_t> bytes(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two digits make one byte, so "0aff" becomes 0x0a, 0xff.
    bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  return bytes;
}

std::string toHex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high half comes first: 0x5C gives "5c".
    text.push_back(digits[data[i] >> 4]);
    text.push_back(digits[data[i] & 15]);
  }
  return text;
}

const std::vector<VectorCase>& knownAnswers() {
  // The file is read on the first call only, and callers share the one vector by reference. If
  // loading throws, the static stays uninitialised and the next call tries again.
  static const std::vector<VectorCase> cases = [] {
    std::ifstream file(ARGON2_VECTORS_PATH);
    if (!file) throw std::runtime_error("cannot open " ARGON2_VECTORS_PATH);
    nlohmann::json document = nlohmann::json::parse(file);
    std::vector<VectorCase> loaded;
    for (const auto& c : document.at("cases")) {
      VectorCase v;
      v.algorithm = c.at("algorithm");
      v.version = c.at("version");
      v.memoryCost = c.at("memoryCost");
      v.timeCost = c.at("timeCost");
      v.parallelism = c.at("parallelism");
      v.outputLen = c.at("outputLen");
      v.password = fromHex(c.at("password"));
      v.salt = fromHex(c.at("salt"));
      v.secret = fromHex(c.at("secret"));
      v.data = fromHex(c.at("data"));
      v.tag = fromHex(c.at("tag"));
      v.encoded = c.at("encoded");
      // The index is taken before the push, so the first case is case0; it keeps labels distinct
      // even when two cases have equal parameters.
      v.label = "case" + std::to_string(loaded.size()) + "_y" + std::to_string(v.algorithm) + "_v" +
                std::to_string(v.version) + "_m" + std::to_string(v.memoryCost) + "_p" +
                std::to_string(v.parallelism);
      loaded.push_back(std::move(v));
    }
    return loaded;
  }();
  return cases;
}

}  // namespace fastargon2::testing
