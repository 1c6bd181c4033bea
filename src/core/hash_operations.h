// The three operations every export runs: raw hash, encoded hash and
// verification. They call no Node-API function and may run on any thread.
#pragma once

#include <string_view>

#include "core/engine/engine_settings.h"
#include "core/memory/memory_budget.h"
#include "core/memory/module_allocator.h"
#include "core/memory/secure_bytes.h"
#include "core/option_values.h"
#include "core/result_code.h"
#include "core/salt.h"

namespace fastargon2 {

// The engine's settings (its working memory also holds the results'
// reservations) and the salts' source; the add-on passes the defaults.
struct OperationSettings {
  EngineSettings engine;
  EntropySource entropy;
};

// toHashParams, the result weighed (memory_budget.h: refused with
// MemoryAllocationError before any work when the memory or the caller
// cannot hold it), secret, salt (drawn when absent), output, engine.
ResultCode computeRawHash(ByteView password, const OptionValues& options,
                          const ResultCeiling& ceiling, SecureBytes& out,
                          const OperationSettings& settings = OperationSettings());

// The raw-hash steps, then the writer; the raw output is wiped on every way out.
ResultCode computeEncodedHash(ByteView password, const OptionValues& options,
                              const ResultCeiling& ceiling, MiString& out,
                              const OperationSettings& settings = OperationSettings());

// Parameters from the string, only `secret` from the options, threads from
// the processor count. A mismatch is Ok with matches == false.
ResultCode verifyEncodedHash(std::string_view encoded, ByteView password,
                             const OptionValues& options, bool& matches,
                             const OperationSettings& settings = OperationSettings());

// The working memory the operations' engine call will ask for, 0 when the
// parameters are refused before it (the operation then fails on its own).
uint64_t hashWorkingMemory(const OptionValues& options);
uint64_t verifyWorkingMemory(std::string_view encoded);

// Tag comparison whose running time depends only on the lengths: every byte
// pair is XORed and ORed into one accumulator, tested once at the end.
// Kept out of line so it can be inspected and checked on its own.
bool tagsEqual(ByteView computed, ByteView expected);

}  // namespace fastargon2
