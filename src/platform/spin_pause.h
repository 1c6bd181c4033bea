// A hint that the calling thread is spinning on a value another thread will
// change: it frees the core's shared resources for a moment.
#pragma once

namespace fastargon2::platform {

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield" ::: "memory");
#endif
}

}  // namespace fastargon2::platform
