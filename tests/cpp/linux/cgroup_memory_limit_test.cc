// The Linux memory limits: the cgroup limit over the group and its
// ancestors, read from fixture roots as the processor quota is, and the
// resource limits, read in a child that lowers them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/cgroup_limits.h"
#include "platform/memory_limits.h"

namespace fastargon2::platform {
namespace {

namespace fs = std::filesystem;

// The 64-bit type carries over into products such as 8192 * kMiB, which would overflow a 32-bit
// integer.
constexpr uint64_t kMiB = uint64_t{1} << 20;

// The same directory serves the processor quota tests, which is why a root with a quota and no
// memory limit can be used below.
std::string fixture(const std::string& name) {
  return std::string(ARGON2_FIXTURES_DIR) + "/cgroup/" + name;
}

TEST(CgroupMemoryLimit, FixtureRoots) {
  struct Row {
    const char* root;
    uint64_t expected;
    const char* why;
  };
  // The v1 figure for no limit is 2^63 - 4096, the largest signed 64-bit value rounded down to a
  // 4096-byte page. It has to be recognised as no limit and not returned as a huge one.
  const Row rows[] = {
      {"memory-v2-group", 1024 * kMiB, "memory.max in the group itself"},
      {"memory-v2-ancestor", 512 * kMiB,
       "the smallest of group (3 GiB), parent (max), grandparent"},
      {"memory-v2-max", kNoMemoryLimit, "max is no limit"},
      {"memory-v1", 768 * kMiB, "the memory hierarchy's group; the cpu hierarchy's file is not it"},
      {"memory-v1-unlimited", kNoMemoryLimit, "v1 writes no limit as 9223372036854771712"},
      {"memory-v1-container-root", 256 * kMiB,
       "host-side path absent; the container root holds it"},
      {"memory-hybrid", 1024 * kMiB, "v1 memory (2 GiB) and v2 under unified (1 GiB): the smaller"},
      {"v2-group", kNoMemoryLimit, "a processor quota but no memory limit"},
      {"escape", kNoMemoryLimit, "a path with .. never leads above the mount"},
      {"no-such-root", kNoMemoryLimit, "no /proc/self/cgroup at all"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cgroupMemoryLimit(fixture(row.root)), row.expected) << row.root << ": " << row.why;
  }
}

TEST(CgroupMemoryLimit, FileContents) {
  const fs::path root =
      fs::temp_directory_path() / ("memory_limits_test." + std::to_string(getpid()));
  fs::remove_all(root);
  // Output streams do not create directories, so each directory has to exist before its file is
  // written.
  fs::create_directories(root / "proc/self");
  std::ofstream(root / "proc/self/cgroup") << "0::/g\n";
  fs::create_directories(root / "sys/fs/cgroup/g");
  struct Row {
    const char* content;
    uint64_t expected;
  };
  // A zero is reported as 1, so that it stays a limit. A number with a suffix is rejected whole:
  // "1G" is not read as 1. Values too large for 64 bits also count as no limit.
  const Row rows[] = {
      {"1073741824\n", 1024 * kMiB},
      {"  4096  \n", 4096},
      {"0\n", 1},  // admits nothing, and is still a limit
      {"max\n", kNoMemoryLimit},
      {"", kNoMemoryLimit},
      {"-1\n", kNoMemoryLimit},
      {"1G\n", kNoMemoryLimit},
      {"99999999999999999999999\n", kNoMemoryLimit},
      {"4611686018427387904\n", kNoMemoryLimit},  // 2^62: v1's "no limit" range
  };
  for (const Row& row : rows) {
    std::ofstream(root / "sys/fs/cgroup/g/memory.max", std::ios::trunc) << row.content;
    EXPECT_EQ(cgroupMemoryLimit(root.string()), row.expected) << '"' << row.content << '"';
  }
  // A directory where the file should be, and a FIFO, which must not block.
  fs::remove(root / "sys/fs/cgroup/g/memory.max");
  // Linux lets a directory be opened for reading and fails only at the read, so this reaches a
  // later error path than a missing file does.
  fs::create_directory(root / "sys/fs/cgroup/g/memory.max");
  EXPECT_EQ(cgroupMemoryLimit(root.string()), kNoMemoryLimit);
  // This also removes an empty directory, which frees the name for the FIFO.
  fs::remove(root / "sys/fs/cgroup/g/memory.max");
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a blocking
  // open would hang the test.
  ASSERT_EQ(mkfifo((root / "sys/fs/cgroup/g/memory.max").c_str(), 0600), 0);
  EXPECT_EQ(cgroupMemoryLimit(root.string()), kNoMemoryLimit);
  fs::remove_all(root);
}

// The room under the limited groups: each limited group's limit less its
// use less its inactive file pages, the least over the group and its
// ancestors; and MemAvailable. Each row is a root of its own files.
TEST(CgroupMemoryRoom, FromUseAndStat) {
  // Paths are relative to the scratch root and must not start with a slash.
  struct File {
    const char* path;
    const char* content;
  };
  struct Row {
    std::vector<File> files;
    uint64_t room;
    const char* why;
  };
  const char* v2 = "0::/a/b\n";
  // The v2 line names the root group, for which the row writes no files, so the figure comes from
  // the v1 group alone.
  const char* v1 = "4:memory:/job\n0::/\n";
  // In MiB, the first row is 1024 - 700 + 100 = 424. In the second the parent leaves 1024 - 700 =
  // 324 and the group 512 - 300 = 212, so the group decides; with no memory.stat, nothing is added
  // back. Use past the limit must give 0 and not wrap round to a huge unsigned value. The v1 row
  // is 1024 - 900 + 200 = 324, while the group's own inactive_file of 50 would give 174.
  const Row rows[] = {
      {{{"proc/self/cgroup", v2},
        {"sys/fs/cgroup/a/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/a/memory.current", "734003200\n"},
        {"sys/fs/cgroup/a/memory.stat", "anon 629145600\ninactive_file 104857600\n"},
        {"sys/fs/cgroup/a/b/memory.max", "max\n"},
        {"sys/fs/cgroup/a/b/memory.current", "734003200\n"}},
       424 * kMiB,
       "the parent's 1 GiB less 700 MiB used, 100 MiB of it inactive file pages"},
      {{{"proc/self/cgroup", v2},
        {"sys/fs/cgroup/a/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/a/memory.current", "734003200\n"},
        {"sys/fs/cgroup/a/b/memory.max", "536870912\n"},
        {"sys/fs/cgroup/a/b/memory.current", "314572800\n"}},
       212 * kMiB,
       "the group's own 512 MiB less 300 MiB is the least"},
      {{{"proc/self/cgroup", v2},
        {"sys/fs/cgroup/a/b/memory.max", "536870912\n"},
        {"sys/fs/cgroup/a/b/memory.current", "600000000\n"}},
       0,
       "past its limit: no room, still a figure"},
      {{{"proc/self/cgroup", v2}, {"sys/fs/cgroup/a/b/memory.max", "536870912\n"}},
       kNoMemoryLimit,
       "a limit whose use cannot be read gives no figure"},
      {{{"proc/self/cgroup", v2},
        {"sys/fs/cgroup/a/b/memory.max", "max\n"},
        {"sys/fs/cgroup/a/b/memory.current", "314572800\n"}},
       kNoMemoryLimit,
       "use without a limit"},
      {{{"proc/self/cgroup", v1},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1073741824\n"},
        {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "943718400\n"},
        {"sys/fs/cgroup/memory/job/memory.stat",
         "inactive_file 52428800\ntotal_inactive_file 209715200\n"}},
       324 * kMiB,
       "v1: the hierarchical inactive file pages"},
  };
  const fs::path base =
      fs::temp_directory_path() / ("cgroup_memory_room_test." + std::to_string(getpid()));
  for (const Row& row : rows) {
    // Files that a row leaves out are part of its case, such as a limit without a use figure, so
    // nothing may remain from the row before.
    fs::remove_all(base);
    for (const File& file : row.files) {
      fs::create_directories((base / file.path).parent_path());
      std::ofstream(base / file.path) << file.content;
    }
    EXPECT_EQ(cgroupMemoryRoom(base.string()), row.room) << row.why;
  }

  fs::remove_all(base);
  // The directory is made without meminfo, first to test the missing file and then to hold the
  // ones written below.
  fs::create_directories(base / "proc");
  EXPECT_EQ(availableMemory(base.string()), kNoMemoryLimit) << "no /proc/meminfo";
  // MemFree must not be taken in place of the missing MemAvailable.
  std::ofstream(base / "proc/meminfo") << "MemTotal:       24680688 kB\nMemFree:  1 kB\n";
  EXPECT_EQ(availableMemory(base.string()), kNoMemoryLimit) << "no MemAvailable line";
  std::ofstream(base / "proc/meminfo", std::ios::trunc)
      << "MemTotal:       24680688 kB\nMemAvailable:   2048 kB\nSwapTotal: 0 kB\n";
  // The figure in the file is in units of 1024 bytes: 2048 x 1024 is 2 MiB.
  EXPECT_EQ(availableMemory(base.string()), 2 * kMiB);
  fs::remove_all(base);
  EXPECT_NE(availableMemory("/"), kNoMemoryLimit) << "this machine's";
}

// What the resource limits say is what is read, in a child that lowers them.
TEST(MemoryLimits, ResourceLimitsAreRead) {
  // Resource limits apply to a whole process, so lowering them in a child leaves the test runner
  // and later tests unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Sizes a 32-bit rlim_t holds too.
    const uint64_t asBytes = (sizeof(rlim_t) >= 8 ? 8192 : 2048) * kMiB;
    const rlimit as{static_cast<rlim_t>(asBytes), RLIM_INFINITY};
    // Half the other limit, so that mixing up the two fields would show.
    const rlimit data{static_cast<rlim_t>(asBytes / 2), RLIM_INFINITY};
    // The child leaves through _exit, which skips exit handlers and the flushing of output buffers
    // copied from the parent. Its status tells the parent what happened: 2 for limits that could
    // not be set, 3 for limits that did not take effect, 1 for wrong figures and 0 for success.
    if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_DATA, &data) != 0) _exit(2);
    // qemu-user accepts these limits but neither applies nor reports them.
    rlimit seen{};
    if (getrlimit(RLIMIT_AS, &seen) != 0 || seen.rlim_cur != as.rlim_cur) _exit(3);
    const MemoryLimits lowered = memoryLimits();
    _exit(lowered.addressSpaceBytes == asBytes && lowered.dataBytes == asBytes / 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    GTEST_SKIP() << "the resource limits are not applied here";
  }
  // The printed status is the raw wait value: an exit code of 1 appears as 256, and death by a
  // signal appears as a small number.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace fastargon2::platform
