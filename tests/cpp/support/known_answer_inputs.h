// A known-answer case turned into what the code under test takes: the
// options of the hash operations, or the engine's parameters and inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "core/byte_view.h"
#include "core/engine/argon2_engine.h"
#include "core/enumerations.h"
#include "core/option_values.h"
#include "support/test_support.h"

namespace fastargon2::testing {

inline ByteView view(const std::vector<uint8_t>& bytes) {
  return ByteView(bytes.data(), bytes.size());
}

// Every option of the case set, the secret included; the views borrow the
// case's bytes, so the case must outlive the options.
inline OptionValues optionsFor(const VectorCase& c) {
  OptionValues options;
  options.memoryCost = c.memoryCost;
  options.timeCost = c.timeCost;
  options.outputLen = c.outputLen;
  options.parallelism = c.parallelism;
  options.algorithm = static_cast<Algorithm>(c.algorithm);
  options.version = static_cast<Version>(c.version);
  options.salt = view(c.salt);
  options.secret = view(c.secret);
  return options;
}

// The engine's parameters for the case, filled by `threads` threads (which
// never changes the tag).
inline HashParams paramsOf(const VectorCase& v, uint32_t threads) {
  HashParams params;
  params.variant = variantCode(static_cast<Algorithm>(v.algorithm));
  params.version = versionNumber(static_cast<Version>(v.version));
  params.memoryCost = v.memoryCost;
  params.timeCost = v.timeCost;
  params.lanes = v.parallelism;
  params.threads = threads;
  params.outputLen = v.outputLen;
  return params;
}

inline EngineInputs inputsOf(const VectorCase& v) {
  return EngineInputs{ByteView(v.password), ByteView(v.salt), ByteView(v.secret), ByteView(v.data)};
}

}  // namespace fastargon2::testing
