#include "platform/threads.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <new>

namespace fastargon2::platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle::storage));

pthread_t& threadOf(ThreadHandle& handle) {
  return *std::launder(reinterpret_cast<pthread_t*>(handle.storage));
}

bool startWithSignalsBlocked(pthread_t& thread, ThreadEntry entry, void* argument,
                             const pthread_attr_t* attributes) {
  sigset_t all, previous;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so blocking before pthread_create leaves no moment
  // when it could take a signal. The caller's mask is restored whether or not the start succeeded.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const bool started = pthread_create(&thread, attributes, entry, argument) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

}  // namespace

bool startThread(ThreadHandle& handle, ThreadEntry entry, void* argument) {
  // The pthread_t is created even if the start fails, but joinThread may be called only after a
  // true result.
  pthread_t* thread = new (handle.storage) pthread_t{};
  return startWithSignalsBlocked(*thread, entry, argument, nullptr);
}

void joinThread(ThreadHandle& handle) { pthread_join(threadOf(handle), nullptr); }

bool startDetachedThread(ThreadEntry entry, void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = startWithSignalsBlocked(thread, entry, argument, &attributes);
  pthread_attr_destroy(&attributes);
  return started;
}

struct Monitor::State {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
};
Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

Monitor::Monitor() { initialize(); }

void Monitor::initialize() {
  static_assert(sizeof(State) <= sizeof(storage_) && alignof(State) <= 16);
  State* created = new (storage_) State;
  pthread_mutex_init(&created->mutex, nullptr);
#ifdef __APPLE__
  pthread_cond_init(&created->condition, nullptr);
#else
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&created->condition, &attributes);
  pthread_condattr_destroy(&attributes);
#endif
}

Monitor::~Monitor() {
  pthread_cond_destroy(&state().condition);
  pthread_mutex_destroy(&state().mutex);
}

void Monitor::lock() { pthread_mutex_lock(&state().mutex); }
void Monitor::unlock() { pthread_mutex_unlock(&state().mutex); }
void Monitor::wait() { pthread_cond_wait(&state().condition, &state().mutex); }
#ifdef __APPLE__
// macOS's condition variables wait on the wall clock only: a wait for the
// time left, measured on the monotonic clock, is what the wall clock cannot
// move. A waiter woken early finds its deadline not reached and waits again.
void Monitor::waitUntil(int64_t deadline) {
  const int64_t left = deadline - monotonicNanoseconds();
  if (left <= 0) return;
  const timespec span{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
  pthread_cond_timedwait_relative_np(&state().condition, &state().mutex, &span);
}
#else
void Monitor::waitUntil(int64_t deadline) {
  const timespec until{static_cast<time_t>(deadline / 1000000000),
                       static_cast<long>(deadline % 1000000000)};
  pthread_cond_timedwait(&state().condition, &state().mutex, &until);
}
#endif
void Monitor::notifyOne() { pthread_cond_signal(&state().condition); }
void Monitor::notifyAll() { pthread_cond_broadcast(&state().condition); }
// Neither is destroyed: their state describes threads this process lacks.
void Monitor::renewInChild() { initialize(); }

int64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void onFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  pthread_atfork(prepare, parent, child);
}

}  // namespace fastargon2::platform
