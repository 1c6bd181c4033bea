// Reads stored strings the way verification does and prints what it read, so
// that tests/js/phc-agreement.test.js can hold the JavaScript guard's reading
// (lib/helpers.js parseEncoded) to the add-on's. Input on standard input:
// records of a 4-byte little-endian length and that many bytes. Output: one
// line per record: "ok", the variant, version, m, t, p and the salt, tag and
// data lengths, or "error" and the code's message.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/encoding/phc_string.h"
#include "core/result_code.h"

int main() {
  using namespace fastargon2;
  unsigned char header[4];
  std::string text;
  while (std::fread(header, 1, 4, stdin) == 4) {
    const uint32_t length = uint32_t{header[0]} | uint32_t{header[1]} << 8 |
                            uint32_t{header[2]} << 16 | uint32_t{header[3]} << 24;
    text.resize(length);
    if (length != 0 && std::fread(text.data(), 1, length, stdin) != length) return 2;
    DecodedHash decoded;
    const ResultCode code = decodeEncodedHash(text, decoded);
    if (code != ResultCode::Ok) {
      const std::string_view message = resultMessage(code);
      std::printf("error %.*s\n", static_cast<int>(message.size()), message.data());
      continue;
    }
    std::printf("ok %u %u %u %u %u %zu %zu %zu\n", decoded.variant, decoded.version,
                decoded.memoryCost, decoded.timeCost, decoded.lanes, decoded.salt.size(),
                decoded.tag.size(), decoded.associatedData.size());
  }
  return std::ferror(stdin) ? 2 : 0;
}
