// The options of one call, as plain values: each field absent or present.
// The Node-API reader fills one of these (and keeps the array references
// alive beside it); a task fills one whose byte views point at its own copies.
#pragma once

#include <cstdint>
#include <optional>

#include "core/byte_view.h"
#include "core/enumerations.h"

namespace fastargon2 {

struct OptionValues {
  std::optional<uint32_t> memoryCost;
  std::optional<uint32_t> timeCost;
  std::optional<uint32_t> outputLen;
  std::optional<uint32_t> parallelism;
  std::optional<Algorithm> algorithm;
  std::optional<Version> version;
  std::optional<ByteView> secret;
  std::optional<ByteView> salt;
};

}  // namespace fastargon2
