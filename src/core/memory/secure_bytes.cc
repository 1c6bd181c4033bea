#include "core/memory/secure_bytes.h"

#include <cstring>

#include "core/memory/module_allocator.h"

namespace fastargon2 {

SecureBytes::SecureBytes(size_t size) : size_(size) {
  if (size != 0) {
    // On failure size_ stays non-zero with no storage, which valid() reports.
    data_ = static_cast<uint8_t*>(moduleZalloc(size));
  }
}

SecureBytes::SecureBytes(const uint8_t* data, size_t size) : SecureBytes(size) {
  if (data_ != nullptr && size != 0) std::memcpy(data_, data, size);
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

uint8_t* SecureBytes::release() {
  size_ = 0;
  return std::exchange(data_, nullptr);
}

void SecureBytes::reset() {
  if (data_ != nullptr) releaseSecure(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void releaseSecure(uint8_t* data, size_t size) {
  if (data == nullptr) return;
  secureWipe(data, size);
  moduleFree(data);
}

}  // namespace fastargon2
