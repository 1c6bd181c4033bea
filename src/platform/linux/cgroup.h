// The process's control groups, read from the files under a filesystem root
// ("/" normally; a fixture folder in tests): the small control files, and
// the walk over the group and each of its ancestors in the hierarchy that
// serves a controller. Shared by the processor quota and the memory limit.
// Linux only: nothing outside platform/linux/ includes this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/heap_containers.h"

namespace fastargon2::platform::cgroup {

// A whole small file. False when it cannot be opened or read (missing, a
// directory in its place, no permission) or is implausibly large. Never
// blocks, not even on a FIFO planted where a control file should be.
bool readControlFile(const HeapString& path, HeapString& out);

std::string_view trim(std::string_view text);

// Plain decimal digits only; false on anything else or on overflow.
bool parseUnsigned(std::string_view text, uint64_t& value);

// Reads one group directory's value; 0 means none there.
using GroupReader = uint64_t (*)(const HeapString& directory);

struct Controller {
  std::string_view name;   // as /proc/self/cgroup lists it for cgroup v1: "cpu", "memory"
  std::string_view alias;  // another v1 mount name to try, or empty
  GroupReader v1;          // a group directory of the v1 hierarchy
  GroupReader v2;          // a group directory of the unified hierarchy
};

// The smallest non-zero value over the process's group and all its
// ancestors, in the controller's v1 hierarchy and in the unified one; 0 when
// there is none, or when the files cannot be read or held in memory.
uint64_t smallestOverGroups(const std::string& fsRoot, const Controller& controller);

// The same for `count` controllers of one name and alias at once, in one
// walk: values[i] for controllers[i].
void smallestOverGroups(const std::string& fsRoot, const Controller* controllers, uint64_t* values,
                        size_t count);

// Hands `visit` the directory of the process's group and of each ancestor,
// deepest first, in the controller's v1 hierarchy and in the unified one
// (`unified` tells which), whether or not the directory exists.
using GroupVisitor = void (*)(void* context, const HeapString& directory, bool unified);
void visitGroups(const std::string& fsRoot, const Controller& controller, GroupVisitor visit,
                 void* context);

}  // namespace fastargon2::platform::cgroup
