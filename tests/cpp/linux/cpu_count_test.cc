#include "platform/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/cgroup_limits.h"

namespace fastargon2::platform {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  return std::string(ARGON2_FIXTURES_DIR) + "/cgroup/" + name;
}

uint32_t affinityCountForTest() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<uint32_t>(CPU_COUNT(&set));
}

// Committed fake roots: each holds proc/self/cgroup and the control files
// that the layout it imitates would have.
TEST(CgroupCpuQuota, FixtureRoots) {
  struct Row {
    const char* root;
    uint32_t expected;
    const char* why;
  };
  const Row rows[] = {
      {"v2-group", 2, "cpu.max in the group itself; an unlimited parent changes nothing"},
      {"v2-ancestor", 3, "the smallest of group (5), parent (max), grandparent (3), root (4)"},
      {"v2-max", 0, "max everywhere is no quota"},
      {"v1", 2, "cpu,cpuacct hierarchy; the cpuset hierarchy's files are not the cpu controller's"},
      {"v1-period-zero", 0, "a zero period is no quota"},
      {"v1-container-root", 3, "host-side path absent in the container; its root holds the quota"},
      {"hybrid", 2, "v1 cpu (3) and v2 under unified (2): the smaller"},
      {"odd-path", 2, "a group name with a space, a colon, a comma and an equals sign"},
      {"unreadable", 4, "the group's cpu.max cannot be read; the root's still counts"},
      {"missing-mount", 0, "membership listed but no hierarchy mounted"},
      {"escape", 0, "a path with .. never leads above the hierarchy's mount"},
      {"no-such-root", 0, "no /proc/self/cgroup at all"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cgroupCpuQuota(fixture(row.root)), row.expected) << row.root << ": " << row.why;
  }
}

// Content variants of the quota files, written into a scratch root.
class QuotaFileContents : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("cpu_count_test." + std::to_string(::getpid()) + "." +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  uint32_t quota() const { return cgroupCpuQuota(root_.string()); }

  fs::path root_;
};

TEST_F(QuotaFileContents, V2CpuMax) {
  struct Row {
    const char* content;
    uint32_t expected;
  };
  const Row rows[] = {
      {"200000 100000\n", 2},
      {"350000 100000", 3},
      {"199999 100000\n", 1},
      {"50000 100000\n", 1},
      {"1 100000\n", 1},
      {"max 100000\n", 0},
      {"100000 0\n", 0},
      {"", 0},
      {"garbage\n", 0},
      {"-5 100000\n", 0},
      {"100000\n", 0},
      {"99999999999999999999999 1\n", 0},
      {"  300000   100000 \n", 3},
  };
  write("proc/self/cgroup", "0::/g\n");
  for (const Row& row : rows) {
    write("sys/fs/cgroup/g/cpu.max", row.content);
    EXPECT_EQ(quota(), row.expected) << '"' << row.content << '"';
  }
}

TEST_F(QuotaFileContents, V1QuotaOverPeriod) {
  struct Row {
    const char* quota;
    const char* period;  // nullptr: file missing
    uint32_t expected;
  };
  const Row rows[] = {
      {"250000\n", "100000\n", 2}, {"50000\n", "100000\n", 1}, {"-1\n", "100000\n", 0},
      {"200000\n", "0\n", 0},      {"200000\n", nullptr, 0},   {"\n", "100000\n", 0},
  };
  write("proc/self/cgroup", "7:cpuacct,cpu:/job\n");
  for (const Row& row : rows) {
    fs::remove_all(root_ / "sys");
    write("sys/fs/cgroup/cpuacct,cpu/job/cpu.cfs_quota_us", row.quota);
    if (row.period != nullptr) write("sys/fs/cgroup/cpuacct,cpu/job/cpu.cfs_period_us", row.period);
    EXPECT_EQ(quota(), row.expected) << row.quota << " / " << (row.period ? row.period : "(none)");
  }
}

TEST_F(QuotaFileContents, ReadAfreshOnEveryCall) {
  write("proc/self/cgroup", "0::/g\n");
  write("sys/fs/cgroup/g/cpu.max", "300000 100000\n");
  EXPECT_EQ(quota(), 3u);
  write("sys/fs/cgroup/g/cpu.max", "100000 100000\n");
  EXPECT_EQ(quota(), 1u);
  write("proc/self/cgroup", "0::/elsewhere\n");
  EXPECT_EQ(quota(), 0u);
}

TEST(AvailableProcessorCount, AffinityCappedByQuota) {
  const uint32_t affinity = affinityCountForTest();
  ASSERT_GE(affinity, 1u);
  EXPECT_EQ(availableProcessorCount(fixture("v2-max")), affinity);
  EXPECT_EQ(availableProcessorCount(fixture("v2-group")), std::min(affinity, 2u));
  EXPECT_EQ(availableProcessorCount(fixture("no-such-root")), affinity);
}

TEST(AvailableProcessorCount, RealMachineGivesAtLeastOne) {
  const uint32_t count = availableProcessorCount();
  EXPECT_GE(count, 1u);
  EXPECT_LE(count, affinityCountForTest());
}

}  // namespace
}  // namespace fastargon2::platform
