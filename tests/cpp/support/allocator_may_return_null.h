// For a test file whose tests make allocations fail on purpose: under a
// sanitizer, its allocator reports failure as nullptr, as the system
// allocator does, instead of aborting. (Visible, so that the sanitizer
// runtime finds the options despite hidden builds.) Include it in one
// source file of a test executable only: it defines the options function.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}
#endif
