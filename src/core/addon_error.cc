#include "core/addon_error.h"

#include <array>

namespace argon2native {

namespace {
constexpr std::array<std::string_view, 24> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
    "Unknown",
};
}  // namespace

std::string_view statusName(ErrorStatus status) {
  return kStatusNames[static_cast<size_t>(status)];
}

ErrorStatus recordStatus(int rawStatus) {
  if (rawStatus < 0 || rawStatus >= static_cast<int>(ErrorStatus::Unknown)) {
    return ErrorStatus::Unknown;
  }
  return static_cast<ErrorStatus>(rawStatus);
}

MiString AddonError::textForm() const {
  MiString text(statusName(status));
  if (!message.empty()) {
    text += ", ";
    text += message;
  }
  return text;
}

}  // namespace argon2native
