// A borrowed run of bytes (a password, a salt, a JavaScript array's contents).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fastargon2 {

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  ByteView() = default;
  ByteView(const uint8_t* d, size_t n) : data(n ? d : nullptr), size(d ? n : 0) {}
  explicit ByteView(std::string_view text)
      : ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()) {}
  template <class A>
  ByteView(const std::vector<uint8_t, A>& bytes) : ByteView(bytes.data(), bytes.size()) {}
};

}  // namespace fastargon2
