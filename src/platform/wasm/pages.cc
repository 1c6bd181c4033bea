#include "platform/pages.h"

namespace fastargon2::platform {

// Linear memory has no pages to advise.
void adviseHugePages(void*, size_t) {}

// Grown linear memory is there already.
PrefaultResult prefaultPages(void*, size_t) { return PrefaultResult::Unsupported; }

// Grown linear memory is the module's whether touched or not: no limit here
// counts residence apart from size.
size_t residentBytesIn(const void*, size_t size) { return size; }

}  // namespace fastargon2::platform
