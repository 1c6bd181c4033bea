// Threads, a lock with a condition, and the monotonic clock, for the
// engine's lane threads and the working-memory reaper.
#pragma once

#include <cstdint>

namespace fastargon2::platform {

using ThreadEntry = void* (*)(void* argument);

struct ThreadHandle {
  alignas(void*) unsigned char storage[16];
};

// Threads start with every signal blocked: signals belong to the threads of
// whoever loaded the module. False when the thread could not start.
bool startThread(ThreadHandle& handle, ThreadEntry entry, void* argument);
void joinThread(ThreadHandle& handle);
// Runs to its end on its own; nobody joins it.
bool startDetachedThread(ThreadEntry entry, void* argument);

// A mutex with one condition; the timed wait runs on the monotonic clock,
// so a change of the wall clock neither shortens nor stretches it.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void lock();
  void unlock();
  // Both called with the lock held; they release it while asleep.
  void wait();
  void waitUntil(int64_t monotonicDeadlineNanoseconds);
  void notifyOne();
  void notifyAll();
  // In a forked child, from a fork handler, with the lock taken in
  // `prepare`: a fresh mutex and condition, released. The inherited
  // condition may count waiters that were threads of the parent; the next
  // notify would wait for them forever.
  void renewInChild();

 private:
  struct State;
  State& state();
  void initialize();  // where the constructor and renewInChild share it
  alignas(16) unsigned char storage_[128];
};

int64_t monotonicNanoseconds();

// Handlers run around fork() in the forking thread (prepare, parent) and in
// the child, which inherits no thread but the one that forked.
void onFork(void (*prepare)(), void (*parent)(), void (*child)());

}  // namespace fastargon2::platform
