// Every value that crosses between JavaScript and the module: byte inputs
// (passwords, hashed strings), byte array views (secret, salt), the 32-bit
// integer options, and the string, Buffer and boolean results. Each yields
// its value or an AddonError and never throws; only releasing a view can.
// JavaScript thread only.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string_view>

#include "bridge/outcome.h"
#include "core/memory/memory_budget.h"
#include "core/memory/secure_bytes.h"

namespace fastargon2 {

// "Undefined", "Null", "Boolean", ..., "Unknown" for bigint and later kinds.
std::string_view valueTypeName(napi_valuetype type);

// A password or hashed string, given as a string (UTF-8 bytes, owned from the
// start) or as a Uint8Array (borrowed until makeOwned copies it).
//
//   Outcome<ByteInput> password = readByteInput(env, argv[0]);
//   ... convert the other arguments (their getters may touch the array) ...
//   password->makeOwned(env);   // now it no longer refers to JavaScript
class ByteInput {
 public:
  enum class Origin : uint8_t { String, ByteArray };

  Origin origin() const { return origin_; }
  bool owned() const { return array_ == nullptr; }
  ByteView bytes() const { return owned() ? ByteView(storage_.data(), length_) : borrowed_; }
  std::string_view text() const {
    ByteView b = bytes();
    return {reinterpret_cast<const char*>(b.data), b.size};
  }

  // Copies a byte array's bytes, as they are now, into storage this input
  // owns (wiped on release); refuses them if their buffer has been detached
  // since. Nothing to do for a string. Must run inside the callback that
  // converted the input, while its argument handle is alive.
  MaybeError makeOwned(napi_env env);

 private:
  friend Outcome<ByteInput> readByteInput(napi_env env, napi_value value);

  Origin origin_ = Origin::String;
  SecureBytes storage_;
  size_t length_ = 0;
  napi_value array_ = nullptr;  // the Uint8Array while borrowed
  ByteView borrowed_;
};

// Accepts a string or a Uint8Array (Buffer included), nothing else; an array
// whose ArrayBuffer is detached is refused, never read as empty.
Outcome<ByteInput> readByteInput(napi_env env, napi_value value);

// The text check of verification: a string passes; a byte array must be UTF-8.
MaybeError checkText(const ByteInput& input);

// A Uint8Array held by a reference of count 1, with its window of bytes.
// The bytes stay JavaScript's and are never copied here. Released (unref,
// then delete) on the JavaScript thread when the view is destroyed.
class ByteArrayView {
 public:
  ByteArrayView() = default;
  ByteArrayView(napi_env env, napi_ref reference, ByteView bytes)
      : env_(env), reference_(reference), bytes_(bytes) {}
  ~ByteArrayView() { release(); }
  ByteArrayView(ByteArrayView&& other) noexcept;
  ByteArrayView& operator=(ByteArrayView&& other) noexcept;
  ByteArrayView(const ByteArrayView&) = delete;
  ByteArrayView& operator=(const ByteArrayView&) = delete;

  bool held() const { return reference_ != nullptr; }
  ByteView bytes() const { return bytes_; }

  // Reads the array's window again: JavaScript that ran since the view was
  // taken (a later option getter) may have resized its buffer, or detached
  // it, which is refused.
  MaybeError refresh();

  // Failures of the unref or the delete are thrown into JavaScript at once;
  // the delete is attempted either way.
  void release();

 private:
  friend Outcome<ByteArrayView> readByteArrayView(napi_env env, napi_value value);

  napi_env env_ = nullptr;
  napi_ref reference_ = nullptr;
  ByteView bytes_;
};

// Accepts a Uint8Array (Buffer included) only, and not on a detached
// ArrayBuffer; a failed conversion holds no reference.
Outcome<ByteArrayView> readByteArrayView(napi_env env, napi_value value);

// ECMAScript ToUint32 / ToInt32 of a Number; anything else is refused.
Outcome<uint32_t> readUint32(napi_env env, napi_value value);
Outcome<int32_t> readInt32(napi_env env, napi_value value);

// Results.
// The longest Buffer and string V8 makes (Node.js shows them as
// buffer.constants.MAX_LENGTH and MAX_STRING_LENGTH; the oldest supported
// release has the smallest Buffer, 2^32 bytes on 64-bit). Results beyond
// them are refused before they are computed.
inline constexpr ResultCeiling kHostResultCeiling{
    sizeof(void*) == 8 ? uint64_t{1} << 32 : (uint64_t{1} << 30) - 1,
    sizeof(void*) == 8 ? (uint64_t{1} << 29) - 24 : (uint64_t{1} << 28) - 16,
};
Outcome<napi_value> makeString(napi_env env, std::string_view text);
// The bytes are copied once into a Buffer of the host's own storage, and
// `bytes` is wiped and freed before this returns.
Outcome<napi_value> makeBuffer(napi_env env, SecureBytes bytes);
Outcome<napi_value> makeBoolean(napi_env env, bool value);

}  // namespace fastargon2
