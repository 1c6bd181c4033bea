// Linked into prebuilt add-ons only (FAST_ARGON2_PORTABLE): they are built
// on a current glibc but must load on glibc 2.28. The functions below got a
// newer default version when libpthread moved into libc (2.32, 2.34); the
// link wraps each (-Wl,--wrap=NAME, the names read from this table by
// CMakeLists.txt) and the wrapper calls the architecture's first version,
// which every later glibc keeps with the same behaviour. The floor test
// (tests/js/prebuilt.test.js) reads the built files.
#include <pthread.h>
#include <signal.h>

// Each entry: the function and its first version on x86-64 and on s390x. On
// arm64 and ppc64le every one is GLIBC_2.17, on 32-bit Arm (EABI) GLIBC_2.4:
// the first glibc of each of those architectures.
#if defined(__x86_64__)
#define ARGON2_FIRST(x86_64, s390x) x86_64
#elif defined(__s390x__)
#define ARGON2_FIRST(x86_64, s390x) s390x
#elif defined(__aarch64__) || (defined(__powerpc64__) && defined(__LITTLE_ENDIAN__))
#define ARGON2_FIRST(x86_64, s390x) "GLIBC_2.17"
#elif defined(__arm__) && defined(__ARM_EABI__)
#define ARGON2_FIRST(x86_64, s390x) "GLIBC_2.4"
#else
#error "prebuilt add-ons: no first glibc versions known for this architecture"
#endif

// clang-format off
#define ARGON2_PINNED(X) \
  X(int, pthread_create, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* p), (t, a, f, p)) \
  X(int, pthread_join, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_t t, void** r), (t, r)) \
  X(int, pthread_key_create, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_key_t* k, void (*d)(void*)), (k, d)) \
  X(int, pthread_setspecific, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_key_t k, const void* v), (k, v)) \
  X(int, pthread_sigmask, "GLIBC_2.2.5", "GLIBC_2.2", (int h, const sigset_t* s, sigset_t* o), (h, s, o)) \
  X(int, pthread_condattr_setclock, "GLIBC_2.3.3", "GLIBC_2.3.3", (pthread_condattr_t* a, clockid_t c), (a, c)) \
  X(int, pthread_rwlock_rdlock, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_rwlock_t* l), (l)) \
  X(int, pthread_rwlock_wrlock, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_rwlock_t* l), (l)) \
  X(int, pthread_rwlock_unlock, "GLIBC_2.2.5", "GLIBC_2.2", (pthread_rwlock_t* l), (l))
// clang-format on

#define ARGON2_WRAP(type, name, x86_64, s390x, params, args)                   \
  extern "C" type name##_first params;                                         \
  __asm__(".symver " #name "_first, " #name "@" ARGON2_FIRST(x86_64, s390x));  \
  extern "C" __attribute__((visibility("hidden"))) type __wrap_##name params { \
    return name##_first args;                                                  \
  }
ARGON2_PINNED(ARGON2_WRAP)

// libstdc++'s inline code skips atomic reference counts while this reads
// true; glibc 2.32 introduced it. A definition of our own that always says
// "threads may exist" keeps every count atomic, which is always correct.
extern "C" {
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
}
