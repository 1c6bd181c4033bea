// Generated from lib/rules.json by cmake/rules-header.cmake: edit those, not this.
#pragma once

#include <cstdint>
#include <string_view>

namespace fastargon2 {

inline constexpr uint32_t kDefaultVariant = 2;  // argon2id
inline constexpr uint32_t kDefaultVersion = 19;
inline constexpr uint32_t kDefaultMemoryCost = 19456;
inline constexpr uint32_t kDefaultTimeCost = 2;
inline constexpr uint32_t kDefaultLanes = 1;
inline constexpr uint32_t kDefaultOutputLen = 32;

inline constexpr uint32_t kMaxLanes = 16777215;
inline constexpr uint32_t kMaxMemoryWaitMs = 10000;
inline constexpr uint32_t kMaxThreads = 16777215;
inline constexpr uint32_t kMinMemoryCost = 8;
inline constexpr uint32_t kMinOutputLen = 4;
inline constexpr uint32_t kMinSaltLen = 8;

// The keys of the options object, in the order every call reads them.
inline constexpr char kKeyMemoryCost[] = "memoryCost";
inline constexpr char kKeyTimeCost[] = "timeCost";
inline constexpr char kKeyOutputLen[] = "outputLen";
inline constexpr char kKeyParallelism[] = "parallelism";
inline constexpr char kKeyAlgorithm[] = "algorithm";
inline constexpr char kKeyVersion[] = "version";
inline constexpr char kKeySecret[] = "secret";
inline constexpr char kKeySalt[] = "salt";

// The names of the encoded string, indexed by variant code.
inline constexpr std::string_view kVariantNames[] = {"argon2d", "argon2i", "argon2id"};

// The version numbers, indexed by the exported Version member.
inline constexpr uint32_t kVersionNumbers[] = {16, 19};

}  // namespace fastargon2
