// Advice to the kernel about how memory will be used.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

// The size of a transparent huge page where the system has them.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks for huge pages over [start, start + size), both multiples of
// kHugePageBytes. A hint only: failure, or huge pages being off, changes
// nothing but speed.
void adviseHugePages(void* start, size_t size);

// Faults [start, start + size) in for writing as the first write to each
// page would, without writing: the bytes stay as they are, so it may run
// while another thread writes the range.
enum class PrefaultResult : unsigned char {
  Done,
  Failed,       // not all of it (no memory for it now)
  Unsupported,  // the system cannot; nothing was done, and no later call can
};
PrefaultResult prefaultPages(void* start, size_t size);

// How many bytes of [start, start + size) are resident (have been touched
// and not given back; in the working set on Windows); 0 where the system
// cannot tell, so that the range counts as untouched.
size_t residentBytesIn(const void* start, size_t size);

}  // namespace fastargon2::platform
