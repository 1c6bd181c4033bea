// The memory granted to computations and not yet given back, piece by
// piece, so that the admission can tell how much of it is not resident yet:
// a fresh piece is granted before it is allocated and faults in page by
// page while the engine's first pass runs, and until then neither the
// resident set nor any room figure shows it. Not thread-safe: the working
// memory's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fastargon2 {

class InFlightMemory {
 public:
  // Granted and not yet mapped: counted whole as untouched.
  void grant(uint64_t bytes);
  // A grant now has its pages at `memory`.
  void mapped(void* memory, uint64_t bytes);
  // A grant given back; `memory` is nullptr when it was never mapped.
  void release(void* memory, uint64_t bytes);

  uint64_t bytes() const { return bytes_; }
  uint64_t unmappedBytes() const { return unmapped_; }
  // Unmapped grants, and the pages of mapped ones the system reports not
  // resident. A piece beyond those tracked one by one counts whole.
  uint64_t untouchedBytes() const;

 private:
  struct Piece {
    void* memory;
    uint64_t bytes;
  };
  static constexpr size_t kTracked = 64;
  Piece pieces_[kTracked] = {};
  size_t count_ = 0;
  uint64_t bytes_ = 0;
  uint64_t unmapped_ = 0;
  uint64_t untracked_ = 0;  // mapped, but with no room left to track them
};

}  // namespace fastargon2
