#include "platform/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <new>
#include <string_view>

#include "platform/heap_containers.h"
#include "platform/linux/cgroup.h"
#include "platform/linux/cgroup_limits.h"
#include "platform/system_memory.h"

namespace fastargon2::platform {
namespace {

using cgroup::parseUnsigned;
using cgroup::readControlFile;
using cgroup::trim;

// cgroup v1 writes "no limit" as the largest page-aligned counter value
// (9223372036854771712 on 4 KiB pages); nothing near 2^62 bytes is a limit.
constexpr uint64_t kUnlimitedFrom = uint64_t{1} << 62;

uint64_t limitFrom(std::string_view text) {
  uint64_t bytes = 0;
  if (!parseUnsigned(trim(text), bytes) || bytes >= kUnlimitedFrom) return 0;
  return bytes == 0 ? 1 : bytes;  // a zero limit admits nothing, and 0 here means none
}

// cgroup v2: "max" or a number of bytes.
uint64_t readV2Limit(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/memory.max", text)) return 0;
  return limitFrom(text);  // "max" does not parse: no limit
}

// cgroup v1: the limit on what the group may keep resident.
uint64_t readV1Limit(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/memory.limit_in_bytes", text)) return 0;
  return limitFrom(text);
}

constexpr cgroup::Controller kMemoryController{"memory", "", readV1Limit, readV2Limit};

// The number after `key` on its own line of a "key value" file, or false.
bool valueOf(std::string_view text, std::string_view key, uint64_t& value) {
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (line.size() > key.size() && line.substr(0, key.size()) == key &&
        (line[key.size()] == ' ' || line[key.size()] == '\t')) {
      std::string_view rest = trim(line.substr(key.size()));
      rest = rest.substr(0, rest.find(' '));  // meminfo's " kB"
      return parseUnsigned(rest, value);
    }
  }
  return false;
}

// The room a limited group has left, plus one so that a full group (no room)
// still tells apart from no limit (0); 0 also when its use cannot be read.
uint64_t roomPlusOne(const HeapString& dir, uint64_t limit, const char* usageFile,
                     std::string_view inactiveKey) {
  if (limit == 0) return 0;
  HeapString text;
  uint64_t used = 0;
  if (!readControlFile(dir + usageFile, text) || !parseUnsigned(trim(text), used)) return 0;
  uint64_t inactive = 0;
  if (readControlFile(dir + "/memory.stat", text) && valueOf(text, inactiveKey, inactive)) {
    used -= inactive < used ? inactive : used;
  }
  return limit > used ? limit - used + 1 : 1;
}

uint64_t readV2Room(const HeapString& dir) {
  return roomPlusOne(dir, readV2Limit(dir), "/memory.current", "inactive_file");
}

// v1 counts the group's descendants in its use; the "total_" figures do too.
uint64_t readV1Room(const HeapString& dir) {
  return roomPlusOne(dir, readV1Limit(dir), "/memory.usage_in_bytes", "total_inactive_file");
}

constexpr cgroup::Controller kMemoryRoomController{"memory", "", readV1Room, readV2Room};

uint64_t softLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoMemoryLimit;
  return static_cast<uint64_t>(limit.rlim_cur);
}

}  // namespace

uint64_t groupMemoryLimit(const HeapString& directory, bool unified) {
  const uint64_t limit = unified ? readV2Limit(directory) : readV1Limit(directory);
  return limit == 0 ? kNoMemoryLimit : limit;
}

uint64_t cgroupMemoryLimit(const std::string& fsRoot) {
  const uint64_t limit = cgroup::smallestOverGroups(fsRoot, kMemoryController);
  return limit == 0 ? kNoMemoryLimit : limit;
}

uint64_t cgroupMemoryRoom(const std::string& fsRoot) {
  const uint64_t room = cgroup::smallestOverGroups(fsRoot, kMemoryRoomController);
  return room == 0 ? kNoMemoryLimit : room - 1;
}

uint64_t availableMemory(const std::string& fsRoot) {
  try {
    HeapString path(fsRoot.data(), fsRoot.size());
    while (!path.empty() && path.back() == '/') path.pop_back();
    HeapString text;
    uint64_t kib = 0;
    if (!readControlFile(path + "/proc/meminfo", text) || !valueOf(text, "MemAvailable:", kib) ||
        kib > kNoMemoryLimit / 1024) {
      return kNoMemoryLimit;
    }
    return kib * 1024;
  } catch (const std::bad_alloc&) {
    return kNoMemoryLimit;
  }
}

namespace {

MemoryLimits limitsWithGroup(uint64_t cgroupBytes) {
  MemoryLimits limits;
  limits.cgroupBytes = cgroupBytes;
  limits.addressSpaceBytes = softLimit(RLIMIT_AS);
  limits.dataBytes = softLimit(RLIMIT_DATA);
  const uint64_t ram = systemMemory().physicalBytes;
  limits.physicalBytes = ram == 0 ? kNoMemoryLimit : ram;
  return limits;
}

}  // namespace

MemoryLimits memoryLimits() { return limitsWithGroup(cgroupMemoryLimit("/")); }

// The limit and the room in one walk over the groups.
MemoryLimitsAndRoom memoryLimitsAndRoom() {
  constexpr cgroup::Controller kBoth[] = {kMemoryController, kMemoryRoomController};
  uint64_t group[2] = {};
  cgroup::smallestOverGroups("/", kBoth, group, 2);
  return MemoryLimitsAndRoom{
      limitsWithGroup(group[0] == 0 ? kNoMemoryLimit : group[0]),
      MemoryRoom{group[1] == 0 ? kNoMemoryLimit : group[1] - 1, availableMemory("/")}};
}

// /proc/self/statm: size resident shared text lib data dt, in pages; "data"
// is data plus stack, which is what RLIMIT_DATA is held against closely enough.
MemoryUse processMemoryUse() {
  MemoryUse use;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return use;
  try {
    HeapString text;
    if (!readControlFile("/proc/self/statm", text)) return use;
    uint64_t fields[6] = {};
    std::string_view rest = trim(text);
    for (uint64_t& field : fields) {
      const size_t space = rest.find(' ');
      if (!parseUnsigned(rest.substr(0, space), field)) return MemoryUse();
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    const uint64_t pageBytes = static_cast<uint64_t>(page);
    use.addressSpaceBytes = fields[0] * pageBytes;
    use.residentBytes = fields[1] * pageBytes;
    use.dataBytes = fields[5] * pageBytes;
  } catch (const std::bad_alloc&) {
    return MemoryUse();
  }
  return use;
}

}  // namespace fastargon2::platform
