#include "core/addon_error.h"

#include <array>
#include <cstring>

namespace fastargon2 {

namespace {
// Indexed by ErrorStatus value, so the order must match the enum. A missing entry would still
// compile and leave an empty name at the end.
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
  // Both -1 and 23 give Unknown; 22 is the last number kept.
  if (rawStatus < 0 || rawStatus >= static_cast<int>(ErrorStatus::Unknown)) {
    return ErrorStatus::Unknown;
  }
  return static_cast<ErrorStatus>(rawStatus);
}

void ErrorText::append(std::string_view text) {
  const size_t room = kCapacity - size_;
  // With 220 bytes held, room is 4, so appending 10 copies 4 and size_ stops at 224.
  const size_t count = text.size() < room ? text.size() : room;
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (count != 0) std::memcpy(chars_ + size_, text.data(), count);
  size_ = static_cast<uint8_t>(size_ + count);
}

ErrorText AddonError::textForm() const {
  ErrorText text(statusName(status));
  if (!message.empty()) {
    text += ", ";
    text += message;
  }
  return text;
}

}  // namespace fastargon2
