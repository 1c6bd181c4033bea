#include "core/memory/in_flight_memory.h"

#include "platform/pages.h"

namespace fastargon2 {

void InFlightMemory::grant(uint64_t bytes) {
  bytes_ += bytes;
  unmapped_ += bytes;
}

void InFlightMemory::mapped(void* memory, uint64_t bytes) {
  unmapped_ -= bytes;
  if (count_ < kTracked) {
    pieces_[count_++] = Piece{memory, bytes};
  } else {
    untracked_ += bytes;
  }
}

void InFlightMemory::release(void* memory, uint64_t bytes) {
  bytes_ -= bytes;
  if (memory == nullptr) {
    unmapped_ -= bytes;
    return;
  }
  for (size_t i = 0; i < count_; ++i) {
    if (pieces_[i].memory == memory) {
      pieces_[i] = pieces_[--count_];
      return;
    }
  }
  untracked_ -= bytes;
}

uint64_t InFlightMemory::untouchedBytes() const {
  uint64_t untouched = unmapped_ + untracked_;
  for (size_t i = 0; i < count_; ++i) {
    const size_t size = static_cast<size_t>(pieces_[i].bytes);
    untouched += size - platform::residentBytesIn(pieces_[i].memory, size);
  }
  return untouched;
}

}  // namespace fastargon2
