// Battery, footprint and thermal probes: the reply rules and the /proc and /sys readers.
#include "files/system_probes.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture_tree.h"
#include "platform/linux/system/procfs_system_info.h"
#include "platform/linux/system/sysfs_power_sources.h"

namespace mirl {
namespace {

// Stands in for the system and keeps a record of the pids it was asked about, so a test can tell
// an id filtered out beforehand from one that was looked up without result. The footprint is ten
// times the pid, multiplied in 64 bits so that 2147483647 gives 21474836470 without overflow.
class RecordingSystem final : public SystemInfo {
 public:
  std::optional<std::int64_t> physicalFootprint(std::int32_t pid) override {
    asked.push_back(pid);
    // This pid shows up in asked but gets no key in the reply.
    if (pid == 4242) return std::nullopt;  // ended
    return std::int64_t{pid} * 10;
  }
  int thermalState() override { return thermal; }
  bool lowPowerModeEnabled() override { return true; }

  std::vector<std::int32_t> asked;
  int thermal = 0;
};

// Fractions are cut towards zero before the range check: 1.9 becomes 1, while -0.5 becomes 0 and
// is dropped like the plain 0 and -5. 2147483648 is one above the 32-bit maximum, and strings,
// null and booleans are not converted. The repeated 3 is looked up twice but fills a single key.
TEST(ProcessFootprints, UsesOnlyPositive32BitIdsCutToIntegers) {
  RecordingSystem system;
  const Json reply = processFootprints(
      system, Params(Json::parse(R"({"pids":[1.9,"7",-5,0,null,true,2147483648,-0.5,4242,3,3,2147483647]})")));
  EXPECT_EQ(system.asked, (std::vector<std::int32_t>{1, 4242, 3, 3, 2147483647}));
  EXPECT_EQ(reply, Json::parse(R"({"footprints":{"1":10,"3":30,"2147483647":21474836470}})"));
}

// A value that is not an array, or no value, gives an empty object instead of an error.
TEST(ProcessFootprints, NonArrayIsEmptyAndOnlyTheFirst4096AreLookedAt) {
  RecordingSystem system;
  EXPECT_EQ(processFootprints(system, Params(Json::parse(R"({"pids":5})"))), Json::parse(R"({"footprints":{}})"));
  EXPECT_EQ(processFootprints(system, Params()), Json::parse(R"({"footprints":{}})"));
  // Ids 1 to 5000 are all valid, so the cut at 4096 keeps keys 1 to 4096 and makes 4097 the first
  // one missing.
  Json many = Json::array();
  for (int pid = 1; pid <= 5000; ++pid) many.push_back(pid);
  const Json reply = processFootprints(system, Params(Json{{"pids", many}}));
  EXPECT_EQ(reply["footprints"].size(), 4096u);
  EXPECT_FALSE(reply["footprints"].contains("4097"));

  Json padded(4096, "x");  // not numbers, so not among the first 4096 ids
  padded.push_back(0);     // an id, though not a valid one
  padded.push_back(7);
  // The 4096 strings use up none of the limit, so the two numbers behind them are still reached.
  // The 0 is then dropped as not positive, and 7 yields 7 * 10 = 70.
  EXPECT_EQ(processFootprints(system, Params(Json{{"pids", padded}})),
            Json::parse(R"({"footprints":{"7":70}})"));
}

// Percent is current over maximum, rounded: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and gives
// 67. A zero maximum or a missing current value gives null, not a division or a 0. Minutes appear
// only for a positive time, so -1, 0 and a missing value leave the key out.
TEST(BatteryEntry, PercentTimesAndDefaults) {
  struct Case {
    std::optional<std::int64_t> current, maximum, toEmpty;
    Json percent;
    bool hasMinutes;
  };
  const Case cases[] = {
      {57, 100, 120, 57, true}, {1, 3, -1, 33, false}, {2, 3, 0, 67, false},
      {1, 200, std::nullopt, 1, false},  // 0.5 rounds away from zero
      {50, 0, std::nullopt, nullptr, false}, {std::nullopt, 100, std::nullopt, nullptr, false},
  };
  for (const Case& c : cases) {
    PowerSourceDescription source;
    source.currentCapacity = c.current;
    source.maxCapacity = c.maximum;
    source.timeToEmpty = c.toEmpty;
    const Json entry = batteryEntry(source);
    EXPECT_EQ(entry["percent"], c.percent);
    EXPECT_EQ(entry.contains("minutes_to_empty"), c.hasMinutes);
    // These fields are not set in the source, so they show the defaults: name, charging and
    // power_source are present with a fallback, health and minutes_to_full are left out.
    EXPECT_EQ(entry["name"], "battery");
    EXPECT_EQ(entry["charging"], false);
    EXPECT_EQ(entry["power_source"], "");
    EXPECT_FALSE(entry.contains("health"));
    EXPECT_FALSE(entry.contains("minutes_to_full"));
  }
}

// Returns whatever list the test puts in; until then it is nullopt, the case where the system
// gives no information.
class FixedPower final : public PowerSources {
 public:
  std::optional<std::vector<PowerSourceDescription>> list;
  std::optional<std::vector<PowerSourceDescription>> sources() override { return list; }
  std::string providingSourceType() override { return "AC Power"; }
};

TEST(BatteryStatus, OnlyInternalBatteriesAndNoInformationMeansNone) {
  FixedPower power;
  RecordingSystem system;
  // 7 lies outside the known thermal levels and must read as "unknown"; below, level 2 reads as
  // "serious".
  system.thermal = 7;
  Json reply = batteryStatus(power, system);
  // Without a battery list the other fields are still filled from the two sources.
  EXPECT_EQ(reply, Json::parse(R"({"has_battery":false,"batteries":[],"providing_power_source":"AC Power",
                                   "low_power_mode":true,"thermal_state":"unknown"})"));
  PowerSourceDescription ups;
  ups.type = "UPS";
  PowerSourceDescription battery;
  battery.type = kInternalBatteryType;
  battery.name = "BAT0";
  // The UPS comes first in the list, so a missing type filter would show both in the size and in
  // the name at index 0.
  power.list = std::vector<PowerSourceDescription>{ups, battery};
  system.thermal = 2;
  reply = batteryStatus(power, system);
  EXPECT_EQ(reply["has_battery"], true);
  ASSERT_EQ(reply["batteries"].size(), 1u);
  EXPECT_EQ(reply["batteries"][0]["name"], "BAT0");
  EXPECT_EQ(reply["thermal_state"], "serious");
}

// Each supply folder covers a different set of files: BAT0 has energy and power, BAT1 and BAT2
// have charge counters and ready-made times. The whole path from files to reply is checked through
// batteryStatus.
TEST(SysfsPowerSources, ReadsBatteriesAndTheAdapter) {
  test::FixtureTree tree;
  const std::string supplies = "sys/class/power_supply/";
  tree.write(supplies + "AC/type", "Mains\n");
  tree.write(supplies + "AC/online", "0\n");
  tree.write(supplies + "BAT0/type", "Battery\n");
  tree.write(supplies + "BAT0/status", "Discharging\n");
  // With no time file, the time left comes from energy over power: 57 / 30 = 1.9 hours, or 114
  // minutes.
  tree.write(supplies + "BAT0/energy_now", "57\n");
  tree.write(supplies + "BAT0/energy_full", "100\n");
  tree.write(supplies + "BAT0/power_now", "30\n");
  tree.write(supplies + "BAT0/health", "Good\n");
  tree.write(supplies + "BAT1/type", "Battery\n");
  tree.write(supplies + "BAT1/status", "Discharging\n");
  tree.write(supplies + "BAT1/charge_now", "1\n");
  tree.write(supplies + "BAT1/charge_full", "3\n");
  // A time of 0 counts as unknown, so BAT1 has a percent (1 of 3, 33) but no minutes_to_empty.
  tree.write(supplies + "BAT1/time_to_empty_now", "0\n");
  tree.write(supplies + "BAT2/type", "Battery\n");
  tree.write(supplies + "BAT2/status", "Charging\n");
  tree.write(supplies + "BAT2/charge_now", "5\n");
  // A full charge of 0 makes the percent null, while the time is still used: 5400 seconds / 60 =
  // 90 minutes.
  tree.write(supplies + "BAT2/charge_full", "0\n");
  tree.write(supplies + "BAT2/time_to_full_now", "5400\n");
  tree.write(supplies + "hidpp_battery_0/type", "Battery\n");
  // The scope Device marks the battery of a peripheral, not of the machine, which is why three
  // batteries are expected and not four.
  tree.write(supplies + "hidpp_battery_0/scope", "Device\n");

  SysfsPowerSources power(tree.root());
  RecordingSystem system;
  const Json reply = batteryStatus(power, system);
  EXPECT_EQ(reply["providing_power_source"], "Battery Power");
  ASSERT_EQ(reply["batteries"].size(), 3u);
  // The checks go by index, so the reader has to return the batteries in name order whatever order
  // the folder is listed in.
  EXPECT_EQ(reply["batteries"][0], Json::parse(R"({"name":"BAT0","percent":57,"charging":false,"charged":false,
      "power_source":"Battery Power","minutes_to_empty":114,"health":"Good"})"));
  EXPECT_EQ(reply["batteries"][1]["percent"], 33);
  EXPECT_FALSE(reply["batteries"][1].contains("minutes_to_empty"));
  EXPECT_EQ(reply["batteries"][2]["percent"], nullptr);
  EXPECT_EQ(reply["batteries"][2]["charging"], true);
  // A battery's own power_source follows its status: BAT2 is charging and says "AC Power" even
  // though the adapter file holds 0 and the machine as a whole reports "Battery Power".
  EXPECT_EQ(reply["batteries"][2]["power_source"], "AC Power");
  EXPECT_EQ(reply["batteries"][2]["minutes_to_full"], 90);

  // The same reader object must see the new content, so values may not be cached between calls.
  tree.write(supplies + "AC/online", "1\n");
  EXPECT_EQ(power.providingSourceType(), "AC Power");

  // 104 of 100 would be 104 percent; the result is capped at 100.
  tree.write(supplies + "BAT0/energy_now", "104\n");  // an aged battery, just charged
  EXPECT_EQ(batteryStatus(power, system)["batteries"][0]["percent"], 100);
}

// The tree has no power_supply folder at all; that must give empty values, not an error.
TEST(SysfsPowerSources, MachineWithoutSuppliesHasNoBattery) {
  test::FixtureTree tree;
  SysfsPowerSources power(tree.root());
  RecordingSystem system;
  const Json reply = batteryStatus(power, system);
  EXPECT_EQ(reply["has_battery"], false);
  EXPECT_EQ(reply["batteries"], Json::array());
  EXPECT_EQ(reply["providing_power_source"], "");
}

// For pid 12 the sum is 4000 + 100 = 4100 kB, times 1024 for bytes; VmRSS and RssFile do not
// count. Pid 2 has a status file without memory lines and gives 0, whereas 99 has no file and
// gives nullopt. Pid 13 is refused because its Tgid names another process.
TEST(ProcfsSystemInfo, FootprintIsAnonymousResidentPlusSwap) {
  test::FixtureTree tree;
  tree.write("proc/12/status", "Name:\tworker\nVmRSS:\t 9000 kB\nRssAnon:\t  4000 kB\nRssFile:\t5000 kB\nVmSwap:\t  100 kB\n");
  tree.write("proc/2/status", "Name:\tkthreadd\nState:\tS (sleeping)\nTgid:\t2\n");
  tree.write("proc/13/status", "Name:\tworker\nTgid:\t12\nRssAnon:\t  4000 kB\n");
  ProcfsSystemInfo info(tree.root());
  EXPECT_EQ(info.physicalFootprint(12), 4100 * 1024);
  EXPECT_EQ(info.physicalFootprint(2), 0);
  EXPECT_EQ(info.physicalFootprint(13), std::nullopt);  // a thread of 12
  EXPECT_EQ(info.physicalFootprint(99), std::nullopt);
}

TEST(ProcfsSystemInfo, ThermalStateIsTheHighestTripReached) {
  test::FixtureTree tree;
  // Writes one thermal zone; a trip's number is its position in the vector. Temperatures are in
  // thousandths of a degree Celsius, as in sysfs.
  auto zone = [&](int n, int temp, std::vector<std::pair<int, std::string>> trips) {
    const std::string dir = "sys/class/thermal/thermal_zone" + std::to_string(n) + "/";
    tree.write(dir + "temp", std::to_string(temp) + "\n");
    for (std::size_t i = 0; i < trips.size(); ++i) {
      tree.write(dir + "trip_point_" + std::to_string(i) + "_temp", std::to_string(trips[i].first) + "\n");
      tree.write(dir + "trip_point_" + std::to_string(i) + "_type", trips[i].second + "\n");
    }
  };
  // The zones add up in the tree, so each later zone has to raise the overall maximum for the next
  // expectation to hold.
  ProcfsSystemInfo info(tree.root());
  EXPECT_EQ(info.thermalState(), 0);
  // 50000 is below the lowest trip at 60000, so the state stays 0.
  zone(0, 50000, {{60000, "active"}, {95000, "passive"}, {105000, "critical"}});
  EXPECT_EQ(info.thermalState(), 0);
  // 70000 has passed the active trip at 65000 but not the passive one at 90000, which gives 1.
  zone(1, 70000, {{65000, "active"}, {90000, "passive"}});
  EXPECT_EQ(info.thermalState(), 1);
  // The critical trip at 0 has to be ignored, or it would count as reached and give 3. The passive
  // trip at 96000 is passed and the hot one at 99000 is not, which gives 2.
  zone(2, 97000, {{0, "critical"}, {96000, "passive"}, {99000, "hot"}});
  EXPECT_EQ(info.thermalState(), 2);
  zone(3, 110000, {{105000, "critical"}});
  EXPECT_EQ(info.thermalState(), 3);
}

// Two files can report the mode, and neither has to exist.
TEST(ProcfsSystemInfo, LowPowerModeFromThePlatformProfile) {
  test::FixtureTree tree;
  ProcfsSystemInfo info(tree.root());
  EXPECT_FALSE(info.lowPowerModeEnabled());
  tree.write("sys/firmware/acpi/platform_profile", "balanced\n");
  EXPECT_FALSE(info.lowPowerModeEnabled());
  // The platform profile still says "balanced" here, so the daemon's saved profile is enough by
  // itself.
  tree.write("var/lib/power-profiles-daemon/state.ini", "[State]\nDriver=placeholder\nProfile=power-saver\n");
  EXPECT_TRUE(info.lowPowerModeEnabled());
  // Emptied so that the platform profile alone has to give the next answer.
  tree.write("var/lib/power-profiles-daemon/state.ini", "");
  tree.write("sys/firmware/acpi/platform_profile", "low-power\n");
  EXPECT_TRUE(info.lowPowerModeEnabled());
}

}  // namespace
}  // namespace mirl
