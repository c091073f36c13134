/*
 * Answers questions about memory, heat and power saving from small text files below root_. Nothing
 * is cached, so each call reads the current values. Data that cannot be read gives no footprint,
 * but for heat and power saving it counts as nominal and off.
 */
#include "platform/linux/system/procfs_system_info.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/linux/system/sysfs_reading.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// "RssAnon:	    1234 kB" → 1234; absent when the line is not that key's.
std::optional<std::int64_t> numberAfter(const std::string& line, std::string_view key) {
  // The length test keeps line[key.size()] in range, and the colon stops a key from matching a
  // longer one that begins with it. std::stoll then skips the blanks and stops before " kB".
  if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') {
    return std::nullopt;
  }
  try {
    return std::stoll(line.substr(key.size() + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Uses the scale that thermalState returns, 0 nominal to 3 critical; an unknown or unreadable type
// adds nothing.
int tripSeverity(const std::string& type) {
  if (type == "critical" || type == "hot") return 3;
  if (type == "passive") return 2;
  if (type == "active") return 1;
  return 0;
}

int zoneState(const fs::path& zone) {
  const std::optional<std::int64_t> temperature = sysfs::readInteger(zone / "temp");
  if (!temperature) return 0;
  int state = 0;
  // Trip points are numbered from 0, and the first missing one ends the search.
  for (int trip = 0; trip < 64; ++trip) {
    const std::string prefix = "trip_point_" + std::to_string(trip);
    const std::optional<std::int64_t> limit = sysfs::readInteger(zone / (prefix + "_temp"));
    if (!limit) break;
    // A limit of 0 or below is ignored, or nearly any temperature would count as past it. At 85000
    // with a passive trip at 80000 and a critical one at 100000, the state is 2.
    if (*limit > 0 && *temperature >= *limit) {
      state = std::max(state, tripSeverity(sysfs::readText(zone / (prefix + "_type")).value_or("")));
    }
  }
  return state;
}

}  // namespace

ProcfsSystemInfo::ProcfsSystemInfo(fs::path root) : root_(std::move(root)) {}

std::optional<std::int64_t> ProcfsSystemInfo::physicalFootprint(std::int32_t pid) {
  std::ifstream status(root_ / "proc" / std::to_string(pid) / "status");
  if (!status) return std::nullopt;
  std::int64_t kilobytes = 0;
  // Kept apart from the sum, because a kernel thread has a readable status and a true footprint of
  // 0.
  bool any = false;
  for (std::string line; std::getline(status, line);) {
    any = true;
    // /proc also answers for thread ids, which are not processes.
    if (auto group = numberAfter(line, "Tgid"); group && *group != pid) return std::nullopt;
    for (std::string_view key : {"RssAnon", "VmSwap"}) {
      if (auto value = numberAfter(line, key)) kilobytes += *value;
    }
  }
  // A process that ended between opening and reading leaves an empty file behind.
  if (!any) return std::nullopt;
  // RssAnon of 1000 kB and VmSwap of 24 kB give 1024 * 1024 = 1048576 bytes.
  return kilobytes * 1024;
}

int ProcfsSystemInfo::thermalState() {
  int state = 0;
  for (const fs::path& zone : sysfs::sortedEntries(root_ / "sys/class/thermal")) {
    if (zone.filename().string().rfind("thermal_zone", 0) == 0) state = std::max(state, zoneState(zone));
  }
  return state;
}

bool ProcfsSystemInfo::lowPowerModeEnabled() {
  // Either source is enough; the daemon's state file is read only when the ACPI profile does not
  // already say so.
  if (sysfs::readText(root_ / "sys/firmware/acpi/platform_profile").value_or("") == "low-power") return true;
  std::ifstream daemonState(root_ / "var/lib/power-profiles-daemon/state.ini");
  for (std::string line; std::getline(daemonState, line);) {
    if (line == "Profile=power-saver") return true;
  }
  return false;
}

}  // namespace mirl
