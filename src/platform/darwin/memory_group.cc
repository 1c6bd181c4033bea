// No control groups here: no other process's memory is counted against ours.
#include "platform/memory_group.h"

namespace fastargon2::platform {

MemoryGroupTurn::MemoryGroupTurn() {}

// Nothing is ever held: the handles stay unused.
MemoryGroupTurn::~MemoryGroupTurn() { (void)handles_; }

void MemoryGroupTurn::faultIn(void*, size_t) const {}

}  // namespace fastargon2::platform
