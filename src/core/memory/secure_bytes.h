// Owned bytes that hold key material (tags, passwords, secrets): zero-filled
// on allocation and wiped before they are released. Allocation failure is a
// value (valid() is false), never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/byte_view.h"
#include "platform/secure_wipe.h"

namespace fastargon2 {

using platform::secureWipe;

class SecureBytes {
 public:
  SecureBytes() = default;
  explicit SecureBytes(size_t size);
  SecureBytes(const uint8_t* data, size_t size);  // copy of data
  ~SecureBytes() { reset(); }

  SecureBytes(SecureBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SecureBytes& operator=(SecureBytes&& other) noexcept;
  SecureBytes(const SecureBytes&) = delete;
  SecureBytes& operator=(const SecureBytes&) = delete;

  // False when the requested non-empty storage could not be allocated.
  bool valid() const { return data_ != nullptr || size_ == 0; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  ByteView view() const { return ByteView(data_, size_); }

  // Hands the storage to the caller, who releases it with releaseSecure.
  uint8_t* release();
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Wipes and frees storage released from a SecureBytes.
void releaseSecure(uint8_t* data, size_t size);

}  // namespace fastargon2
