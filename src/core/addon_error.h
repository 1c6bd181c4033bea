// The one error value every failure travels as until it reaches JavaScript.
// Leaf header: no Node-API types, so any layer (and any thread) may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fastargon2 {

// Node-API's napi_status values 0..22, plus one member for anything newer.
enum class ErrorStatus : uint8_t {
  Ok = 0,
  InvalidArg,
  ObjectExpected,
  StringExpected,
  NameExpected,
  FunctionExpected,
  NumberExpected,
  BooleanExpected,
  ArrayExpected,
  GenericFailure,
  PendingException,
  Cancelled,
  EscapeCalledTwice,
  HandleScopeMismatch,
  CallbackScopeMismatch,
  QueueFull,
  Closing,
  BigintExpected,
  DateExpected,
  ArrayBufferExpected,
  DetachableArraybufferExpected,
  WouldDeadlock,
  NoExternalBuffersAllowed,
  Unknown,
};

// The text JavaScript sees as the error's `code`.
std::string_view statusName(ErrorStatus status);

// Maps a raw napi_status number: 0..22 keep their member, anything else is Unknown.
ErrorStatus recordStatus(int rawStatus);

// An error's text, held inline: making, extending or moving an error never
// allocates, so one can be made after memory has run out (working memory
// refused on a fresh worker thread, a password too large to copy). Text past
// the capacity is cut off; every message the module makes fits.
class ErrorText {
 public:
  static constexpr size_t kCapacity = 224;
  static_assert(kCapacity <= UINT8_MAX, "the length is kept in one byte");

  ErrorText() = default;
  ErrorText(std::string_view text) { append(text); }

  ErrorText& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  ErrorText& operator+=(char c) { return *this += std::string_view(&c, 1); }

  std::string_view view() const { return {chars_, size_}; }
  operator std::string_view() const { return view(); }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

  friend bool operator==(const ErrorText& a, std::string_view b) { return a.view() == b; }

 private:
  void append(std::string_view text);

  char chars_[kCapacity];
  uint8_t size_ = 0;
};

struct AddonError {
  ErrorStatus status = ErrorStatus::GenericFailure;
  ErrorText message;

  AddonError() = default;
  AddonError(ErrorStatus s, std::string_view text) : status(s), message(text) {}

  // "Status" alone, or "Status, message" when there is a message.
  ErrorText textForm() const;
};

}  // namespace fastargon2
