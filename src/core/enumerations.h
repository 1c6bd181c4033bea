// The Argon2 variant and version as JavaScript passes them: positions in the
// exported enumeration objects, not the numbers handed to the engine.
#pragma once

#include <cstdint>

namespace fastargon2 {

enum class Algorithm : int32_t { Argon2d = 0, Argon2i = 1, Argon2id = 2 };
enum class Version : int32_t { V0x10 = 0, V0x13 = 1 };

// The numbers the engine and the encoded string use.
inline constexpr uint32_t kArgon2d = 0;
inline constexpr uint32_t kArgon2i = 1;
inline constexpr uint32_t kArgon2id = 2;
inline constexpr uint32_t kVersion10 = 0x10;
inline constexpr uint32_t kVersion13 = 0x13;

inline constexpr uint32_t variantCode(Algorithm a) { return static_cast<uint32_t>(a); }
inline constexpr uint32_t versionNumber(Version v) {
  return v == Version::V0x10 ? kVersion10 : kVersion13;
}

}  // namespace fastargon2
