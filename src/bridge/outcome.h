// A value or the AddonError that stands in its place. The Node-API side of the
// module returns these instead of throwing; only the binding frame (or a task
// completion) turns the error into a JavaScript exception or rejection.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "core/addon_error.h"

namespace fastargon2 {

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(AddonError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return *std::get_if<0>(&state_); }
  const T& value() const { return *std::get_if<0>(&state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }

  AddonError& error() { return *std::get_if<1>(&state_); }
  AddonError takeError() { return std::move(error()); }

 private:
  std::variant<T, AddonError> state_;
};

// For steps that yield nothing but may fail: empty means success.
using MaybeError = std::optional<AddonError>;

}  // namespace fastargon2
