#include "platform/threads.h"

#include <process.h>
#include <windows.h>

#include <new>

#include "platform/heap.h"

namespace fastargon2::platform {
namespace {

static_assert(sizeof(HANDLE) <= sizeof(ThreadHandle::storage));

HANDLE& threadOf(ThreadHandle& handle) {
  return *std::launder(reinterpret_cast<HANDLE*>(handle.storage));
}

// The entry point and its argument, handed to the new thread, which frees them.
struct Start {
  ThreadEntry entry;
  void* argument;
};

unsigned __stdcall trampoline(void* start) {
  const Start copy = *static_cast<Start*>(start);
  heapFree(start);
  copy.entry(copy.argument);
  return 0;
}

// _beginthreadex rather than CreateThread, so the C runtime's per-thread
// state is set up and torn down with the thread. Nothing to block: Windows
// delivers no asynchronous signals to arbitrary threads.
HANDLE start(ThreadEntry entry, void* argument) {
  auto* record = static_cast<Start*>(heapAlloc(sizeof(Start)));
  if (record == nullptr) return nullptr;
  *record = Start{entry, argument};
  const uintptr_t thread = _beginthreadex(nullptr, 0, trampoline, record, 0, nullptr);
  if (thread == 0) {
    heapFree(record);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(thread);
}

}  // namespace

bool startThread(ThreadHandle& handle, ThreadEntry entry, void* argument) {
  HANDLE* thread = new (handle.storage) HANDLE{start(entry, argument)};
  return *thread != nullptr;
}

void joinThread(ThreadHandle& handle) {
  WaitForSingleObject(threadOf(handle), INFINITE);
  CloseHandle(threadOf(handle));
}

bool startDetachedThread(ThreadEntry entry, void* argument) {
  const HANDLE thread = start(entry, argument);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

struct Monitor::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};
Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof(storage_) && alignof(State) <= 16);
  new (storage_) State;
}

// Slim locks and condition variables hold no kernel object.
Monitor::~Monitor() { state().~State(); }

void Monitor::lock() { AcquireSRWLockExclusive(&state().lock); }
void Monitor::unlock() { ReleaseSRWLockExclusive(&state().lock); }
void Monitor::wait() { SleepConditionVariableSRW(&state().condition, &state().lock, INFINITE, 0); }

// Wait timeouts run on the system's interrupt time, which the wall clock
// does not move, like the performance counter the deadline is read from.
// The timeout is rounded up, so the wait never ends before the deadline
// for want of a millisecond.
void Monitor::waitUntil(int64_t deadline) {
  const int64_t remaining = deadline - monotonicNanoseconds();
  if (remaining <= 0) return;
  const int64_t milliseconds = (remaining + 999999) / 1000000;
  const DWORD timeout = milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
  SleepConditionVariableSRW(&state().condition, &state().lock, timeout, 0);
}
void Monitor::notifyOne() { WakeConditionVariable(&state().condition); }
void Monitor::notifyAll() { WakeAllConditionVariable(&state().condition); }
void Monitor::renewInChild() { unlock(); }  // never called: no fork

int64_t monotonicNanoseconds() {
  static const int64_t frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return static_cast<int64_t>(value.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // In two parts, so counter x 10^9 cannot overflow.
  const int64_t seconds = now.QuadPart / frequency;
  const int64_t rest = now.QuadPart % frequency;
  return seconds * 1000000000 + rest * 1000000000 / frequency;
}

// Windows has no fork: a new process starts with none of this one's state.
void onFork(void (*)(), void (*)(), void (*)()) {}

}  // namespace fastargon2::platform
