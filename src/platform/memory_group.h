// Turns among the processes that share a memory limit (a container's
// control group): a process granted memory it has not touched yet is
// invisible to the others, whose readings of the group's use do not show
// it, so two of them can each be granted the same room and one ends in the
// OOM killer. Whoever holds the turn of every memory-limited group it is in
// decides and faults its memory in before the next process decides; the
// turn is a lock on the group's own limit file, so every process that sees
// the group finds the same lock without any file of ours, and the kernel
// gives it back when the process ends, however it ends.
#pragma once

#include <cstddef>

namespace fastargon2::platform {

class MemoryGroupTurn {
 public:
  // Waits for the turn of every memory-limited group the process is in,
  // outermost first (so that processes whose groups nest never wait on each
  // other in a circle), and goes without a group's turn not had within two
  // seconds. Holds nothing where there is no such group, or the system has
  // none (everywhere but Linux).
  MemoryGroupTurn();
  // Gives the turn back.
  ~MemoryGroupTurn();
  MemoryGroupTurn(const MemoryGroupTurn&) = delete;
  MemoryGroupTurn& operator=(const MemoryGroupTurn&) = delete;

  // Whether any group's turn is held: memory granted under it must then be
  // faulted in (faultIn) before the turn is given back.
  bool held() const { return count_ > 0; }

  // Faults in every page of [start, start + size) for writing, keeping what
  // the memory holds, so that it counts in the group's use at once; nothing
  // when no turn is held.
  void faultIn(void* start, size_t size) const;

  static constexpr size_t kMaxGroups = 8;

 private:
  int handles_[kMaxGroups] = {};
  size_t count_ = 0;
};

}  // namespace fastargon2::platform
