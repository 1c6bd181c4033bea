// Lets Bun's musl build run here, where the only libstdc++.so.6 is Debian's,
// built for glibc: musl loads it and its libgcc_s.so.1, and resolves their
// glibc symbols against itself, save these few, which musl does not have.
// Built for musl and named after the glibc loader those libraries also ask
// for (ld-linux-<arch>.so.*), so it is loaded in that one's place. A test
// aid, never shipped.
#include <locale.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <time.h>

// libstdc++ skips atomic reference counts while this is true: never.
char __libc_single_threaded = 0;

size_t __strftime_l(char* s, size_t max, const char* format, const struct tm* tm, locale_t loc) {
  return strftime_l(s, max, format, tm, loc);
}

// glibc's internal name, which libstdc++ for arm64 calls.
unsigned long __getauxval(unsigned long type) { return getauxval(type); }

#if defined(__x86_64__)
// libgcc_s refers to its own copies of these under a hidden version, which
// musl does not bind: an unknown processor, for any __builtin_cpu_supports.
struct {
  unsigned int vendor, type, subtype, features[1];
} __cpu_model;
int __cpu_indicator_init(void) { return 0; }
#endif

// Not found: libgcc_s falls back to walking the loaded objects.
int _dl_find_object(void* pc, void* result) {
  (void)pc;
  (void)result;
  return -1;
}

uint32_t arc4random(void) {
  uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
  }
  return value;
}

// Destructors of thread_local objects, run when their thread exits.
struct ThreadDtor {
  void (*dtor)(void*);
  void* object;
  struct ThreadDtor* next;
};
static pthread_key_t dtorKey;
static pthread_once_t dtorKeyOnce = PTHREAD_ONCE_INIT;

static void runThreadDtors(void* list) {
  for (struct ThreadDtor* node = list; node != NULL;) {
    struct ThreadDtor* next = node->next;
    node->dtor(node->object);
    free(node);
    node = next;
  }
}
static void makeDtorKey(void) { pthread_key_create(&dtorKey, runThreadDtors); }

int __cxa_thread_atexit_impl(void (*dtor)(void*), void* object, void* dso) {
  (void)dso;
  pthread_once(&dtorKeyOnce, makeDtorKey);
  struct ThreadDtor* node = malloc(sizeof *node);
  if (node == NULL) return -1;
  node->dtor = dtor;
  node->object = object;
  node->next = pthread_getspecific(dtorKey);
  return pthread_setspecific(dtorKey, node);
}
