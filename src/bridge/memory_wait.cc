#include "bridge/memory_wait.h"

#include <algorithm>

#include "core/rules.h"
#include "platform/threads.h"

namespace fastargon2 {

namespace {

// How often the head is tried while nothing of this environment settles: a
// reading of the memory figures costs some 40 system calls.
constexpr int64_t kPollMilliseconds = 10;

}  // namespace

int64_t MemoryWaitQueue::deadlineFromNow() {
  return platform::monotonicNanoseconds() + int64_t{kMaxMemoryWaitMs} * 1000000;
}

MemoryWaitQueue* MemoryWaitQueue::existing(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<MemoryWaitQueue*>(data);
}

MemoryWaitQueue* MemoryWaitQueue::of(napi_env env) {
  if (MemoryWaitQueue* queue = existing(env)) return queue;
  auto* queue = miTryNew<MemoryWaitQueue>();
  if (queue == nullptr) return nullptr;
  if (napi_set_instance_data(env, queue, finalize, nullptr) != napi_ok) {
    miDelete(queue);
    return nullptr;
  }
  return queue;
}

// The environment is torn down (a worker terminated, the process exiting):
// the waiting calls can no longer settle.
void MemoryWaitQueue::finalize(napi_env env, void* data, void*) {
  auto* queue = static_cast<MemoryWaitQueue*>(data);
  MiVector<WaitingCall> calls = std::move(queue->calls_);
  for (const WaitingCall& call : calls) call.discard(env, call.call);
  miDelete(queue);
}

bool MemoryWaitQueue::add(napi_env env, const WaitingCall& call, bool front) {
  try {
    calls_.insert(front ? calls_.begin() : calls_.end(), call);
  } catch (...) {
    return false;
  }
  armTimer(env);
  return true;
}

bool MemoryWaitQueue::remove(const void* call) {
  const auto at = std::find_if(calls_.begin(), calls_.end(),
                               [call](const WaitingCall& c) { return c.call == call; });
  if (at == calls_.end()) return false;
  calls_.erase(at);
  return true;
}

// Settling a call may pump again (its completion does): the nested pump
// only asks this one to go round once more.
void MemoryWaitQueue::pump(napi_env env) {
  if (pumping_) {
    pumpAgain_ = true;
    return;
  }
  pumping_ = true;
  do {
    pumpAgain_ = false;
    const int64_t now = platform::monotonicNanoseconds();
    for (size_t i = 0; i < calls_.size();) {
      if (calls_[i].deadline > now) {
        ++i;
        continue;
      }
      const WaitingCall expired = calls_[i];
      calls_.erase(calls_.begin() + static_cast<ptrdiff_t>(i));
      expired.expire(env, expired.call);
    }
    while (!calls_.empty()) {
      const WaitingCall head = calls_.front();
      calls_.erase(calls_.begin());
      if (head.tryStart(env, head.call) == WaitingCall::Try::Started) continue;
      calls_.insert(calls_.begin(), head);  // room was just freed: cannot fail
      break;
    }
  } while (pumpAgain_);
  pumping_ = false;
  if (!calls_.empty()) armTimer(env);
}

napi_value MemoryWaitQueue::onTimer(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) == napi_ok && data != nullptr) {
    auto* queue = static_cast<MemoryWaitQueue*>(data);
    queue->timerArmed_ = false;
    queue->pump(env);
  }
  return nullptr;
}

// The host's setTimeout: Node-API has no timer of its own. One at a time;
// it keeps the event loop alive, as the waiting Promises should. When it
// cannot be set, the calls still start as this environment's calls settle.
void MemoryWaitQueue::armTimer(napi_env env) {
  if (timerArmed_ || calls_.empty()) return;
  const int64_t untilHead =
      (calls_.front().deadline - platform::monotonicNanoseconds()) / 1000000 + 1;
  const int64_t delay = std::clamp<int64_t>(untilHead, 1, kPollMilliseconds);
  napi_value global = nullptr;
  napi_value setTimeout = nullptr;
  napi_value argv[2] = {};
  napi_value ignored = nullptr;
  if (napi_get_global(env, &global) != napi_ok ||
      napi_get_named_property(env, global, "setTimeout", &setTimeout) != napi_ok ||
      napi_create_function(env, "memoryWait", NAPI_AUTO_LENGTH, onTimer, this, &argv[0]) !=
          napi_ok ||
      napi_create_int64(env, delay, &argv[1]) != napi_ok) {
    return;
  }
  timerArmed_ = true;
  if (napi_call_function(env, global, setTimeout, 2, argv, &ignored) != napi_ok) {
    timerArmed_ = false;
    // A throwing setTimeout leaves its exception pending: not ours to raise.
    napi_value exception = nullptr;
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      napi_get_and_clear_last_exception(env, &exception);
    }
  }
}

}  // namespace fastargon2
