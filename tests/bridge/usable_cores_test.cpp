// The cores a process may use, from its affinity and the CPU quotas of its cgroups, read from a
// made-up cgroup tree so that nothing depends on the machine the test runs on.
#include "bridge/usable_cores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mirl {
namespace {

// Checks first how quota texts become a number of cores, then how usableCores combines an affinity
// count, a cgroup root directory and a membership text into whole cores. The CgroupTree fixture
// gives each of its tests a fresh directory, write fills it with quota files, and the result is
// the smaller of affinity and rounded-up quota, with one as the floor.
TEST(CpuQuotaTexts, ReadAsCoresOrAsNoLimit) {
  EXPECT_EQ(quotaOfCpuMax("250000 100000\n"), 2.5);
  EXPECT_EQ(quotaOfCpuMax("50000 100000"), 0.5);
  EXPECT_EQ(quotaOfCpuMax("max 100000\n"), std::nullopt);
  EXPECT_EQ(quotaOfCpuMax(""), std::nullopt);
  EXPECT_EQ(quotaOfCpuMax("100000 0"), std::nullopt);
  EXPECT_EQ(quotaOfCfs("400000\n", "100000\n"), 4.0);
  EXPECT_EQ(quotaOfCfs("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(quotaOfCfs("garbage", "100000"), std::nullopt);
}

struct CgroupTree : ::testing::Test {
  // Naming the directory after the running test keeps tests from seeing each other's quota files.
  std::filesystem::path root = std::filesystem::path(::testing::TempDir()) /
                               ("cgroups-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  void SetUp() override {
    // Files left by an interrupted run would otherwise add quotas to this one.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  void write(const std::filesystem::path& relative, const std::string& text) {
    std::filesystem::create_directories((root / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // usableCores reads it. The path must be relative, as an absolute one would replace root.
    std::ofstream(root / relative) << text;
  }
};

TEST_F(CgroupTree, NoQuotaLeavesTheAffinity) {
  write("cpu.max", "max 100000\n");
  EXPECT_EQ(usableCores(4, root, "0::/\n"), 4u);
  EXPECT_EQ(usableCores(15, root, ""), 15u) << "no cgroup at all";
  EXPECT_EQ(usableCores(0, root, ""), 1u) << "never less than one core";
}

TEST_F(CgroupTree, AQuotaOnTheWayUpCapsTheAffinityRoundedUp) {
  write("user.slice/cpu.max", "150000 100000\n");
  write("user.slice/app.scope/cpu.max", "max 100000\n");
  // The leaf's "max" does not lift its parent's limit: 150000 / 100000 is 1.5, rounded up to 2.
  EXPECT_EQ(usableCores(15, root, "0::/user.slice/app.scope\n"), 2u) << "1.5 cores of a parent";
  EXPECT_EQ(usableCores(1, root, "0::/user.slice/app.scope\n"), 1u) << "the affinity is smaller";
  write("user.slice/app.scope/cpu.max", "20000 100000\n");
  // The leaf is now tighter than its parent: 20000 / 100000 is 0.2, which rounds up to 1 and not
  // down to none.
  EXPECT_EQ(usableCores(15, root, "0::/user.slice/app.scope\n"), 1u) << "a fifth of a core is one";
}

TEST_F(CgroupTree, VersionOneCpuControllerIsReadUnderEitherMountName) {
  const std::string membership = "9:name=systemd:/\n4:cpu,cpuacct:/docker/abc\n0::/\n";
  write("cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n");
  write("cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(usableCores(15, root, membership), 3u);
  std::filesystem::remove_all(root / "cpu,cpuacct");
  write("cpu/cpu.cfs_quota_us", "200000\n");
  write("cpu/cpu.cfs_period_us", "100000\n");
  // Only cpu/ is left and it has no docker/abc, so the quota comes from the mount's root: 200000 /
  // 100000 is 2.
  EXPECT_EQ(usableCores(15, root, membership), 2u) << "a path the mount does not show leaves its root";
}

TEST(UsableCores, ThisProcessHasAtLeastOne) {
  // This overload looks at the real machine, so only the lower bound holds everywhere.
  EXPECT_GE(usableCores(), 1u);
}

}  // namespace
}  // namespace mirl
