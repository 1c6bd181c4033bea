#include "platform/linux/cgroup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace fastargon2::platform::cgroup {
namespace {

constexpr size_t kMaxControlFileSize = 1 << 20;  // /proc/self/cgroup is a few hundred bytes

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

uint64_t smaller(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

// Readers that share one walk: each value is the smallest its reader finds.
// With a visitor, the walk only hands it each directory.
struct Readings {
  const Controller* controllers;
  uint64_t* values;
  size_t count;
  GroupVisitor visit = nullptr;
  void* context = nullptr;
};

// The smallest value of the group and every ancestor up to the mount root,
// for each reader. Directories that do not exist are simply passed over:
// without a cgroup namespace a container sees its host-side path in
// /proc/self/cgroup while its own group is mounted at the hierarchy's root.
void smallestOnPath(const HeapString& mount, std::string_view groupPath, bool unified,
                    const Readings& readings) {
  const HeapVector<std::string_view> parts = pathComponents(groupPath);
  for (size_t depth = parts.size() + 1; depth-- > 0;) {
    HeapString dir = mount;
    for (size_t i = 0; i < depth; ++i) {
      dir += '/';
      dir.append(parts[i].data(), parts[i].size());
    }
    if (readings.visit != nullptr) {
      readings.visit(readings.context, dir, unified);
      continue;
    }
    for (size_t r = 0; r < readings.count; ++r) {
      const GroupReader read = unified ? readings.controllers[r].v2 : readings.controllers[r].v1;
      readings.values[r] = smaller(readings.values[r], read(dir));
    }
  }
}

bool listsController(std::string_view controllers, std::string_view name) {
  while (!controllers.empty()) {
    const size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

HeapString rootPrefix(const std::string& fsRoot) {
  HeapString prefix(fsRoot.data(), fsRoot.size());
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  return prefix;  // "" for "/", so prefix + "/proc/..." is absolute either way
}

// The readers share the first one's controller name and alias.
void readSmallest(const std::string& fsRoot, const Readings& readings) {
  const Controller& controller = readings.controllers[0];
  const HeapString root = rootPrefix(fsRoot);
  HeapString membership;
  if (!readControlFile(root + "/proc/self/cgroup", membership)) return;
  const HeapString hierarchies = root + "/sys/fs/cgroup";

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
      smallestOnPath(hierarchies, path, true, readings);
      smallestOnPath(hierarchies + "/unified", path, true, readings);
    } else if (listsController(controllers, controller.name)) {
      // A v1 hierarchy is mounted under its controller list ("cpu,cpuacct"),
      // often with an alias per controller ("cpu"); use the first that exists.
      HeapString candidates[] = {
          hierarchies + "/" + HeapString(controllers.data(), controllers.size()),
          hierarchies + "/" + HeapString(controller.name.data(), controller.name.size()),
          controller.alias.empty()
              ? HeapString()
              : hierarchies + "/" + HeapString(controller.alias.data(), controller.alias.size()),
      };
      for (const HeapString& mount : candidates) {
        if (mount.empty() || !isDirectory(mount)) continue;
        smallestOnPath(mount, path, false, readings);
        break;
      }
    }
  }
}

}  // namespace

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

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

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

// A path or control file that cannot be held in memory counts as unreadable.
void smallestOverGroups(const std::string& fsRoot, const Controller* controllers, uint64_t* values,
                        size_t count) {
  for (size_t i = 0; i < count; ++i) values[i] = 0;
  try {
    readSmallest(fsRoot, Readings{controllers, values, count});
  } catch (const std::bad_alloc&) {
    for (size_t i = 0; i < count; ++i) values[i] = 0;
  }
}

void visitGroups(const std::string& fsRoot, const Controller& controller, GroupVisitor visit,
                 void* context) {
  try {
    readSmallest(fsRoot, Readings{&controller, nullptr, 0, visit, context});
  } catch (const std::bad_alloc&) {
    // the directories visited so far are all the visitor gets
  }
}

uint64_t smallestOverGroups(const std::string& fsRoot, const Controller& controller) {
  uint64_t value = 0;
  smallestOverGroups(fsRoot, &controller, &value, 1);
  return value;
}

}  // namespace fastargon2::platform::cgroup
