// Strict standard Base64 (RFC 4648 alphabet) without padding.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/byte_view.h"
#include "core/memory/module_allocator.h"
#include "core/result_code.h"

namespace fastargon2 {

// 4*floor(n/3), plus 2 when n%3 == 1, plus 3 when n%3 == 2.
size_t base64EncodedLength(size_t byteCount);

// Writes the base64EncodedLength(bytes.size) characters of the encoding at
// out and returns the end of what it wrote.
char* encodeBase64(ByteView bytes, char* out);

// The trailing bits of the last group must be zero, so each byte string has
// exactly one accepted form. DecodingFail on any other input,
// MemoryAllocationError when the output cannot be stored. On failure out is
// left empty with no storage.
ResultCode decodeBase64(std::string_view text, MiVector<uint8_t>& out);

// Reserves room for count elements, or returns false when the storage cannot
// be had. The module's STL allocator ends the process when it runs out, so
// decoders that must report MemoryAllocationError instead first ask the
// module allocator for the same block and give it straight back; only
// another thread taking the memory in between can still reach the fatal path.
template <class Container>
bool reserveOrFail(Container& container, size_t count) {
  using Value = typename Container::value_type;
  if (count <= container.capacity()) return true;
  if (count >= container.max_size()) return false;
  // One element more than asked: strings keep room for their terminator.
  void* probe = moduleAllocAligned((count + 1) * sizeof(Value), alignof(Value));
  if (probe == nullptr) return false;
  moduleFree(probe);
  container.reserve(count);
  return true;
}

}  // namespace fastargon2
