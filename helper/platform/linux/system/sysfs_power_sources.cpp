/*
 * Describes batteries and UPSs from the power_supply class and tells what currently feeds the
 * machine. sources walks the class folder, lets sourceType pick the supplies to report, and adds
 * charge and time estimates from capacityOf and minutes. externalPowerOnline looks at the adapters
 * in the same folder; both public methods depend on it, so a battery's power state reflects the
 * whole machine and not just that battery. Nothing is kept between calls.
 */
#include "platform/linux/system/sysfs_power_sources.h"

#include <algorithm>

#include "platform/linux/system/sysfs_reading.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using sysfs::readInteger;
using sysfs::readText;

// Units differ by source (energy, charge or percent), so only ratios within one Capacity mean
// anything.
struct Capacity {
  std::int64_t now;
  std::int64_t full;
  std::optional<std::int64_t> rate;  // drain or charge rate in the same unit per hour
};

// An aged battery can read a little above its full charge; the platform never reports more
// than full.
std::optional<Capacity> capacityOf(const fs::path& supply) {
  // Both values must come from the same pair, and the rate from its partner file: power goes with
  // energy, current with charge. Mixing them would spoil the division in minutes.
  if (auto now = readInteger(supply / "energy_now"), full = readInteger(supply / "energy_full"); now && full) {
    return Capacity{std::min(*now, *full), *full, readInteger(supply / "power_now")};
  }
  if (auto now = readInteger(supply / "charge_now"), full = readInteger(supply / "charge_full"); now && full) {
    return Capacity{std::min(*now, *full), *full, readInteger(supply / "current_now")};
  }
  // The last resort is a percentage, hence a full value of 100; it has no matching rate, so times
  // then depend on the kernel's estimate.
  if (auto percent = readInteger(supply / "capacity")) return Capacity{*percent, 100, std::nullopt};
  return std::nullopt;
}

// Minutes from the kernel's own estimate (seconds), else from the rate; -1 while the system
// cannot tell yet.
std::optional<std::int64_t> minutes(const fs::path& estimate, std::optional<std::int64_t> amount,
                                    std::optional<std::int64_t> rate) {
  if (auto seconds = readInteger(estimate)) return *seconds / 60;
  // 30000000 µWh at 15000000 µW gives 30000000 * 60 / 15000000 = 120 minutes. Multiplying first
  // keeps the fraction of an hour. A rate of 0 would divide by zero and falls through to -1.
  if (amount && rate && *rate > 0) return *amount * 60 / *rate;
  return -1;
}

// Also the filter for sources: nullopt means the supply is not listed, as with mains adapters.
std::optional<std::string> sourceType(const fs::path& supply) {
  const std::string type = readText(supply / "type").value_or("");
  if (type == "UPS") return "UPS";
  if (type != "Battery") return std::nullopt;
  // Batteries of attached devices (mice, keyboards, headsets) say so in their scope.
  if (readText(supply / "scope").value_or("") == "Device") return std::nullopt;
  return kInternalBatteryType;
}

}  // namespace

SysfsPowerSources::SysfsPowerSources(fs::path root) : root_(std::move(root)) {}

bool SysfsPowerSources::externalPowerOnline() const {
  for (const fs::path& supply : sysfs::sortedEntries(root_ / "sys/class/power_supply")) {
    const std::string type = readText(supply / "type").value_or("");
    // The prefix test also takes in longer type names that begin with USB, such as USB_C.
    if ((type == "Mains" || type.rfind("USB", 0) == 0) && readInteger(supply / "online").value_or(0) == 1) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<PowerSourceDescription>> SysfsPowerSources::sources() {
  const fs::path folder = root_ / "sys/class/power_supply";
  std::error_code error;
  // No power_supply folder gives nullopt; a folder without batteries gives an empty list.
  if (!fs::is_directory(folder, error)) return std::nullopt;
  const bool onExternalPower = externalPowerOnline();
  std::vector<PowerSourceDescription> list;
  for (const fs::path& supply : sysfs::sortedEntries(folder)) {
    std::optional<std::string> type = sourceType(supply);
    if (!type) continue;
    PowerSourceDescription source;
    source.type = std::move(type);
    source.name = supply.filename().string();
    const std::string status = readText(supply / "status").value_or("");
    source.isCharging = status == "Charging";
    source.isCharged = status == "Full";
    // The condition is the whole "or": a charging battery counts as on AC even if no adapter
    // reports itself online.
    source.powerSourceState = onExternalPower || status == "Charging" ? kACPowerState : kBatteryPowerState;
    if (const std::optional<Capacity> capacity = capacityOf(supply)) {
      source.currentCapacity = capacity->now;
      source.maxCapacity = capacity->full;
      // A time is set only for the direction the battery is going; in other states, such as
      // "Full", neither is assigned.
      if (status == "Discharging") {
        source.timeToEmpty = minutes(supply / "time_to_empty_now", capacity->now, capacity->rate);
      } else if (status == "Charging") {
        source.timeToFullCharge =
            minutes(supply / "time_to_full_now", capacity->full - capacity->now, capacity->rate);
      }
    }
    if (auto health = readText(supply / "health")) source.batteryHealth = std::move(health);
    list.push_back(std::move(source));
  }
  return list;
}

std::string SysfsPowerSources::providingSourceType() {
  // The order decides: external power wins over any battery, and an internal battery over a UPS,
  // wherever they stand in the list. With none of them the answer is an empty string.
  if (externalPowerOnline()) return kACPowerState;
  const std::optional<std::vector<PowerSourceDescription>> all = sources();
  if (!all) return "";
  for (const PowerSourceDescription& source : *all) {
    if (source.type == kInternalBatteryType) return kBatteryPowerState;
  }
  for (const PowerSourceDescription& source : *all) {
    if (source.type == "UPS") return "UPS Power";
  }
  return "";
}

}  // namespace mirl
