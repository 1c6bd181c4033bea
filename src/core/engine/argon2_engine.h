// The one call into the Argon2 engine (RFC 9106, versions 0x10 and 0x13).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byte_view.h"
#include "core/engine/engine_settings.h"
#include "core/hash_params.h"
#include "core/result_code.h"

namespace fastargon2 {

struct EngineInputs {
  ByteView password;
  ByteView salt;
  ByteView secret;
  ByteView associatedData;
};

// Checks the inputs in the fixed order (output, password, salt, secret,
// associated data, then the parameter tests, then the output length), takes
// the working memory once, computes the tag into out[0..outLen) with up to
// min(threads, lanes) threads, and hands the working memory to the wiper,
// which zeros it before it is released (memory_wiper.h). The add-on passes
// the default settings.
// Returns Ok, a check's code, or MemoryAllocationError.
// The bytes of working memory a computation with these parameters asks
// for: m' = 4p floor(m / 4p) blocks. 0 when they pass the largest object
// (a 32-bit host's), which the computation refuses without asking.
uint64_t workingMemoryBytes(const HashParams& params);

ResultCode argon2Compute(const HashParams& params, const EngineInputs& inputs, uint8_t* out,
                         size_t outLen, const EngineSettings& settings = EngineSettings());

}  // namespace fastargon2
