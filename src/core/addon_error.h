// The one error value every failure travels as until it reaches JavaScript.
// Leaf header: no Node-API types, so any layer (and any thread) may use it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/module_allocator.h"

namespace argon2native {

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

struct AddonError {
  ErrorStatus status = ErrorStatus::GenericFailure;
  MiString message;

  AddonError() = default;
  AddonError(ErrorStatus s, std::string_view text) : status(s), message(text) {}

  // "Status" alone, or "Status, message" when there is a message.
  MiString textForm() const;
};

}  // namespace argon2native
