#include "platform/cpu_count.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/heap_containers.h"

namespace argon2native::platform {
namespace {

constexpr size_t kMaxControlFileSize = 1 << 20;  // /proc/self/cgroup is a few hundred bytes

// Reads a whole small file. False when it cannot be opened or read (a missing
// file, a directory in its place, a permission error) or is implausibly large.
// O_NONBLOCK keeps a FIFO planted where a control file should be from hanging us.
bool readControlFile(const HeapString& path, HeapString& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  char chunk[4096];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    if (out.size() + static_cast<size_t>(got) > kMaxControlFileSize) {
      ok = false;
      break;
    }
    out.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Plain decimal digits only; false on anything else or on overflow.
bool parseUnsigned(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// floor(limit / period), at least 1, within 32 bits; 0 means "no quota".
uint32_t quotaFrom(uint64_t limit, uint64_t period) {
  if (period == 0) return 0;
  const uint64_t whole = limit / period;
  if (whole == 0) return 1;
  return whole > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(whole);
}

// cgroup v2: "max <period>" or "<limit> <period>".
uint32_t readV2Quota(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/cpu.max", text)) return 0;
  std::string_view line = trim(text);
  const size_t space = line.find_first_of(" \t");
  if (space == std::string_view::npos) return 0;
  const std::string_view limitText = line.substr(0, space);
  const std::string_view periodText = trim(line.substr(space));
  if (limitText == "max") return 0;
  uint64_t limit = 0;
  uint64_t period = 0;
  if (!parseUnsigned(limitText, limit) || !parseUnsigned(periodText, period)) return 0;
  return quotaFrom(limit, period);
}

// cgroup v1: cpu.cfs_quota_us is -1 without a limit.
uint32_t readV1Quota(const HeapString& dir) {
  HeapString text;
  if (!readControlFile(dir + "/cpu.cfs_quota_us", text)) return 0;
  uint64_t limit = 0;
  if (!parseUnsigned(trim(text), limit)) return 0;  // "-1" lands here too
  if (!readControlFile(dir + "/cpu.cfs_period_us", text)) return 0;
  uint64_t period = 0;
  if (!parseUnsigned(trim(text), period)) return 0;
  return quotaFrom(limit, period);
}

using QuotaReader = uint32_t (*)(const HeapString& dir);

bool isDirectory(const HeapString& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The group's path components, normalised lexically: empty and "." parts
// dropped, ".." taking one part off but never climbing above the mount. A
// process outside its cgroup namespace sees such paths ("/../x").
HeapVector<std::string_view> pathComponents(std::string_view path) {
  HeapVector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  return parts;
}

// The smallest quota of the group and every ancestor up to the mount root.
// Directories that do not exist are simply passed over: without a cgroup
// namespace a container sees its host-side path in /proc/self/cgroup while
// its own group is mounted at the hierarchy's root.
uint32_t smallestQuotaOnPath(const HeapString& mount, std::string_view groupPath,
                             QuotaReader read) {
  const HeapVector<std::string_view> parts = pathComponents(groupPath);
  uint32_t smallest = 0;
  for (size_t depth = parts.size() + 1; depth-- > 0;) {
    HeapString dir = mount;
    for (size_t i = 0; i < depth; ++i) {
      dir += '/';
      dir.append(parts[i].data(), parts[i].size());
    }
    const uint32_t quota = read(dir);
    if (quota != 0 && (smallest == 0 || quota < smallest)) smallest = quota;
  }
  return smallest;
}

bool listsCpuController(std::string_view controllers) {
  while (!controllers.empty()) {
    const size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

uint32_t smaller(uint32_t a, uint32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

HeapString rootPrefix(const std::string& fsRoot) {
  HeapString prefix(fsRoot.data(), fsRoot.size());
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;  // "" for "/", so prefix + "/proc/..." is absolute either way
}

uint32_t affinityCount() {
  // Start at the size glibc uses and grow while the kernel says the mask is
  // too small for its CPU numbering.
  for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 2) {
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    auto* set = static_cast<cpu_set_t*>(heapZalloc(bytes));
    if (set == nullptr) return 0;
    const int rc = sched_getaffinity(0, bytes, set);
    const int error = errno;
    const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
    heapFree(set);
    if (rc == 0) return static_cast<uint32_t>(count);
    if (error != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

namespace {

uint32_t readCgroupCpuQuota(const std::string& fsRoot) {
  const HeapString root = rootPrefix(fsRoot);
  HeapString membership;
  if (!readControlFile(root + "/proc/self/cgroup", membership)) return 0;
  const HeapString hierarchies = root + "/sys/fs/cgroup";

  uint32_t quota = 0;
  std::string_view rest(membership);
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

    // "id:controllers:path"; the path is everything after the second colon
    // and may itself hold colons, commas or spaces.
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);

    if (id == "0" && controllers.empty()) {
      // The unified hierarchy sits at /sys/fs/cgroup, or below it in hybrid setups.
      quota = smaller(quota, smallestQuotaOnPath(hierarchies, path, readV2Quota));
      quota = smaller(quota, smallestQuotaOnPath(hierarchies + "/unified", path, readV2Quota));
    } else if (listsCpuController(controllers)) {
      // The cpu hierarchy is mounted under its controller list ("cpu,cpuacct"),
      // often with a "cpu" alias; use the first that exists.
      const HeapString candidates[] = {
          hierarchies + "/" + HeapString(controllers.data(), controllers.size()),
          hierarchies + "/cpu",
          hierarchies + "/cpu,cpuacct",
      };
      for (const HeapString& mount : candidates) {
        if (!isDirectory(mount)) continue;
        quota = smaller(quota, smallestQuotaOnPath(mount, path, readV1Quota));
        break;
      }
    }
  }
  return quota;
}

}  // namespace

// A path or control file that cannot be held in memory counts as unreadable.
uint32_t cgroupCpuQuota(const std::string& fsRoot) {
  try {
    return readCgroupCpuQuota(fsRoot);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

uint32_t availableProcessorCount(const std::string& fsRoot) {
  uint32_t count = affinityCount();
  if (count == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<uint32_t>(std::min<long>(online, UINT32_MAX)) : 1;
  }
  const uint32_t quota = cgroupCpuQuota(fsRoot);
  if (quota != 0 && quota < count) count = quota;
  return count;
}

uint32_t availableProcessorCount() { return availableProcessorCount("/"); }

}  // namespace argon2native::platform
