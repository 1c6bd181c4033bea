// Allocation and wiping for the whole module. Every allocation of our own
// goes through mimalloc explicitly; the global allocator is never replaced,
// because the add-on lives inside someone else's process. Sanitizer builds
// route the same calls to malloc so that ASan and LSan can see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace argon2native {

// nullptr on failure; never throws.
void* moduleAlloc(size_t size);
void* moduleZalloc(size_t size);
void* moduleAllocAligned(size_t size, size_t alignment);
void moduleFree(void* pointer);

[[noreturn]] void fatal(const char* diagnostic);

// STL allocator over moduleAlloc; running out of memory here is fatal.
template <class T>
struct ModuleAllocator {
  using value_type = T;
  ModuleAllocator() noexcept = default;
  template <class U>
  ModuleAllocator(const ModuleAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* memory = moduleAllocAligned(n * sizeof(T), alignof(T));
    if (memory == nullptr) fatal("out of memory");
    return static_cast<T*>(memory);
  }
  void deallocate(T* pointer, size_t) noexcept { moduleFree(pointer); }
  template <class U>
  bool operator==(const ModuleAllocator<U>&) const noexcept { return true; }
};

template <class T>
using MiVector = std::vector<T, ModuleAllocator<T>>;
using MiString = std::basic_string<char, std::char_traits<char>, ModuleAllocator<char>>;

// A borrowed run of bytes (a password, a salt, a JavaScript array's contents).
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

// Overwrites memory with zeros in a way the optimiser may not remove.
void secureWipe(void* data, size_t size);

// Owned bytes that hold key material (tags, passwords, secrets): zero-filled
// on allocation and wiped before they are released. Allocation failure is a
// value (valid() is false), never an exception.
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

// new/delete for the module's own objects, through the module allocator.
template <class T, class... Args>
T* miNew(Args&&... args) {
  void* memory = moduleAllocAligned(sizeof(T), alignof(T));
  if (memory == nullptr) fatal("out of memory");
  return new (memory) T(std::forward<Args>(args)...);
}

template <class T>
void miDelete(T* object) {
  if (object == nullptr) return;
  object->~T();
  moduleFree(object);
}

}  // namespace argon2native
