// What the battery, footprint and volume methods rely on of the system probes, run against
// each backend: over the live system and over fixture trees of /proc and /sys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <ostream>
#include <string>

#include "fixture_tree.h"
#include "platform/linux/system/mountinfo_volumes.h"
#include "platform/linux/system/procfs_system_info.h"
#include "platform/linux/system/sysfs_power_sources.h"
#include "platform/power_sources.h"
#include "platform/system_info.h"
#include "platform/volume_source.h"

namespace mirl {
namespace {

// ---- PowerSources ----

// The machine each backend is set up to be.
enum class Power { noSupplies, onBattery, charging };

// The factory both fills the tree and builds the service, so a test names only the kind of machine
// it wants and stays free of any file layout.
struct PowerBackend {
  std::string name;
  std::function<std::shared_ptr<PowerSources>(const test::FixtureTree& tree, Power power)> make;
};
// Test names show the backend by its name.
void PrintTo(const PowerBackend& backend, std::ostream* out) { *out << backend.name; }

// Lays out a mains adapter and one battery as sysfs shows them, one value per file with a closing
// newline. For a machine without supplies nothing is written, so even the folder of supplies is
// missing.
std::shared_ptr<PowerSources> sysfsPower(const test::FixtureTree& tree, Power power) {
  if (power != Power::noSupplies) {
    const std::string supplies = "sys/class/power_supply/";
    const bool charging = power == Power::charging;
    tree.write(supplies + "AC/type", "Mains\n");
    tree.write(supplies + "AC/online", charging ? "1\n" : "0\n");
    tree.write(supplies + "BAT0/type", "Battery\n");
    tree.write(supplies + "BAT0/status", charging ? "Charging\n" : "Discharging\n");
    // 57 of 100 is the charge the discharging test expects as a percentage; change both together.
    tree.write(supplies + "BAT0/energy_now", "57\n");
    tree.write(supplies + "BAT0/energy_full", "100\n");
  }
  // The files are in place before the service is built, so it does not matter whether it reads
  // them at once or when asked.
  return std::make_shared<SysfsPowerSources>(tree.root());
}

// Unlike the other fixtures here, this one builds its service inside each test, because the
// factory needs to know the state of the machine.
class PowerSourcesContract : public ::testing::TestWithParam<PowerBackend> {
 protected:
  test::FixtureTree tree;
  std::shared_ptr<PowerSources> make(Power power) { return GetParam().make(tree, power); }

  // Keeps only the internal batteries, so a backend may list the mains adapter or leave it out. A
  // missing list counts as an empty one, which lets a backend without supplies answer either way.
  static std::vector<PowerSourceDescription> batteries(PowerSources& power) {
    std::vector<PowerSourceDescription> found;
    for (const auto& source : power.sources().value_or(std::vector<PowerSourceDescription>{})) {
      if (source.type == kInternalBatteryType) found.push_back(source);
    }
    return found;
  }
};

TEST_P(PowerSourcesContract, AMachineWithoutSuppliesHasNoBatteryAndNoProvider) {
  const auto power = make(Power::noSupplies);
  EXPECT_TRUE(batteries(*power).empty());
  // Without supplies the provider is an empty string, not one of the two known power states.
  EXPECT_EQ(power->providingSourceType(), "");
}

TEST_P(PowerSourcesContract, ADischargingBatteryProvidesThePower) {
  const auto power = make(Power::onBattery);
  const auto found = batteries(*power);
  // This has to stop the test on failure, because the lines below read the first element.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].name && !found[0].name->empty());
  ASSERT_TRUE(found[0].currentCapacity && found[0].maxCapacity);
  // Only the ratio is fixed, since a backend may report in units of its own. Here 57 * 100 / 100
  // gives 57; the multiplication comes first because dividing integers first would give 0.
  EXPECT_EQ(*found[0].currentCapacity * 100 / *found[0].maxCapacity, 57);
  EXPECT_EQ(found[0].isCharging, false);
  EXPECT_EQ(found[0].powerSourceState, kBatteryPowerState);
  EXPECT_EQ(power->providingSourceType(), kBatteryPowerState);
}

TEST_P(PowerSourcesContract, AChargingBatteryIsOnMainsPower) {
  const auto power = make(Power::charging);
  const auto found = batteries(*power);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].isCharging, true);
  // The state tells where the power comes from, not what kind of source this is: a battery on the
  // charger reports mains power.
  EXPECT_EQ(found[0].powerSourceState, kACPowerState);
  EXPECT_EQ(power->providingSourceType(), kACPowerState);
}

// The generator takes the test suffix from the backend's name, so names must be unique and hold
// only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Backends, PowerSourcesContract, ::testing::Values(PowerBackend{"Sysfs", sysfsPower}),
                         [](const auto& info) { return info.param.name; });

// ---- SystemInfo ----

struct SystemInfoBackend {
  std::string name;
  // A backend that sees this test process.
  std::function<std::shared_ptr<SystemInfo>(const test::FixtureTree& tree)> make;
};
// Test names show the backend by its name.
void PrintTo(const SystemInfoBackend& backend, std::ostream* out) { *out << backend.name; }

std::shared_ptr<SystemInfo> procfsFixture(const test::FixtureTree& tree) {
  // The folder carries the real process id because the test asks for its own process in every
  // backend. The anonymous memory of 2048 kB with no swap gives the footprint something above zero
  // to come from.
  tree.write("proc/" + std::to_string(::getpid()) + "/status",
             "Name:\tcontracts\nTgid:\t" + std::to_string(::getpid()) + "\nRssAnon:\t  2048 kB\nVmSwap:\t 0 kB\n");
  return std::make_shared<ProcfsSystemInfo>(tree.root());
}

// The tree is declared before the service, so it exists when the factory writes into it and
// outlives the service that reads it.
class SystemInfoContract : public ::testing::TestWithParam<SystemInfoBackend> {
 protected:
  test::FixtureTree tree;
  std::shared_ptr<SystemInfo> info = GetParam().make(tree);
};

TEST_P(SystemInfoContract, ARunningProcessHasAFootprintAndAMissingOneHasNone) {
  const auto own = info->physicalFootprint(::getpid());
  ASSERT_TRUE(own);
  // Only a positive value is asked for, since the live backend measures this very process and its
  // size differs from run to run.
  EXPECT_GT(*own, 0);
  // 0x7ffffff0 is 2147483632, far above the highest process id Linux hands out, so no live process
  // can have it, and the fixture has no folder for it either. A negative id must likewise give no
  // value instead of an error.
  EXPECT_EQ(info->physicalFootprint(0x7ffffff0), std::nullopt);
  EXPECT_EQ(info->physicalFootprint(-1), std::nullopt);
}

TEST_P(SystemInfoContract, TheThermalStateIsOneOfFour) {
  // The live machine may be in any thermal state, so only the range from 0 to 3 can be checked.
  const int state = info->thermalState();
  EXPECT_GE(state, 0);
  EXPECT_LE(state, 3);
  (void)info->lowPowerModeEnabled();  // answers without throwing
}

INSTANTIATE_TEST_SUITE_P(
    Backends, SystemInfoContract,
    ::testing::Values(SystemInfoBackend{"ProcfsLive", [](const test::FixtureTree&) -> std::shared_ptr<SystemInfo> {
                                          // The live backend ignores the fixture tree and reads
                                          // the real /proc and /sys.
                                          return std::make_shared<ProcfsSystemInfo>("/");
                                        }},
                      SystemInfoBackend{"ProcfsFixture", procfsFixture}),
    [](const auto& info) { return info.param.name; });

// ---- VolumeSource ----

struct VolumeBackend {
  std::string name;
  // A backend whose system has its root file system mounted, and /proc.
  std::function<std::shared_ptr<VolumeSource>(const test::FixtureTree& tree)> make;
};
// Test names show the backend by its name.
void PrintTo(const VolumeBackend& backend, std::ostream* out) { *out << backend.name; }

std::shared_ptr<VolumeSource> mountinfoFixture(const test::FixtureTree& tree) {
  // The table has a root disk, two pseudo file systems that must be left out, and a stick whose
  // mount point contains a space. The kernel writes that space as the octal escape \040, so the
  // path stands for "/media/usb stick".
  tree.write("proc/self/mountinfo",
             "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
             "23 22 0:21 / /proc rw,nosuid shared:2 - proc proc rw\n"
             "24 22 0:22 / /sys rw,nosuid shared:3 - sysfs sysfs rw\n"
             "40 22 8:17 / /media/usb\\040stick rw,relatime shared:4 - vfat /dev/sdb1 rw\n");
  // The capacity comes from this function instead of the system, because the mount points of the
  // fixture need not exist on the machine that runs the test. Every path gets the same answer, 400
  // available of 1000, which meets the check that the available part is no more than the total.
  return std::make_shared<MountinfoVolumes>(tree.root(), [](const std::string&) {
    return std::optional<VolumeCapacity>(VolumeCapacity{1000, 400, false});
  });
}

class VolumeSourceContract : public ::testing::TestWithParam<VolumeBackend> {
 protected:
  test::FixtureTree tree;
  std::shared_ptr<VolumeSource> volumes = GetParam().make(tree);
};

TEST_P(VolumeSourceContract, TheRootIsListedAndPseudoFileSystemsAreNot) {
  const auto listed = volumes->mountedVolumes();
  ASSERT_TRUE(listed);
  // These types hold no stored files of a user. The list is matched against the type name, while
  // /proc is also refused by its path, which still works when a volume carries no file system
  // details.
  const std::set<std::string> hidden{"proc", "sysfs", "devpts", "cgroup", "cgroup2", "debugfs", "securityfs", "mqueue"};
  bool root = false;
  for (const MountedVolume& volume : *listed) {
    // Searching backwards from position 0 can match only at the very start, so this asks for an
    // absolute path.
    EXPECT_EQ(volume.mountPoint.rfind('/', 0), 0u) << volume.mountPoint;
    EXPECT_NE(volume.mountPoint, "/proc");
    if (volume.fileSystem) {
      EXPECT_FALSE(hidden.count(volume.fileSystem->typeName)) << volume.mountPoint;
    }
    // The checks below hold for the root alone; other volumes may lack resources or capacity.
    if (volume.mountPoint != "/") continue;
    root = true;
    ASSERT_TRUE(volume.resources);
    EXPECT_EQ(volume.resources->isRootFileSystem, true);
    ASSERT_TRUE(volume.resources->totalCapacity && volume.resources->availableCapacity);
    EXPECT_LE(*volume.resources->availableCapacity, *volume.resources->totalCapacity);
  }
  // Without this flag a list that lacks the root would pass, since the checks inside the loop
  // would simply not run.
  EXPECT_TRUE(root);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, VolumeSourceContract,
    ::testing::Values(VolumeBackend{"MountinfoLive", [](const test::FixtureTree&) -> std::shared_ptr<VolumeSource> {
                                      // Built without arguments, the live backend uses its own
                                      // defaults for the root and the capacity lookup.
                                      return std::make_shared<MountinfoVolumes>();
                                    }},
                      VolumeBackend{"MountinfoFixture", mountinfoFixture}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
