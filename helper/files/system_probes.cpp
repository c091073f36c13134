/*
 * Answers three independent requests by reading loosely typed parameters, asking a platform
 * service and building a JSON reply. Unusable input is mostly skipped or replaced by a default
 * instead of raising an error: a path without an icon or an id without a footprint is just missing
 * from the reply. The battery reply is put together from one entry per internal battery plus
 * machine-wide power and thermal state.
 */
#include "files/system_probes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "files/base64.h"

namespace mirl {
namespace {

constexpr int kDefaultIconSize = 96;
constexpr std::size_t kMaxPids = 4096;

int iconSize(const Params& params) {
  const std::int64_t asked = params.integer("size").value_or(kDefaultIconSize);
  // Clamped while still 64-bit, so the cast cannot overflow: 8 becomes 16, 1000 becomes 512, and
  // no size gives 96.
  return static_cast<int>(std::clamp<std::int64_t>(asked, 16, 512));
}

// A JSON number as a process id: fractions cut off; absent for non-numbers and ids that are
// not positive 32-bit integers.
std::optional<std::int32_t> pidFrom(const Json& element) {
  std::int64_t value = 0;
  if (element.is_number_integer()) {
    if (element.is_number_unsigned()) {
      const std::uint64_t u = element.get<std::uint64_t>();
      // Unsigned values are bounded before the cast, since one above the signed 64-bit range would
      // not keep its value.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
      value = static_cast<std::int64_t>(u);
    } else {
      value = element.get<std::int64_t>();
    }
  } else if (element.is_number_float()) {
    // 12.9 becomes 12, while 0.5 becomes 0 and is refused. The bounds are tested on the double
    // because casting one that does not fit is undefined.
    const double number = std::trunc(element.get<double>());
    if (!std::isfinite(number) || number < 1 || number > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    value = static_cast<std::int64_t>(number);
  } else {
    return std::nullopt;
  }
  if (value < 1 || value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Rounded to the nearest integer, halves away from zero.
std::int64_t percentOf(std::int64_t current, std::int64_t maximum) {
  // 1 of 200 is 0.5 percent and gives 1. `maximum` must not be 0; batteryEntry checks that before
  // calling.
  return std::llround(static_cast<double>(current) / static_cast<double>(maximum) * 100.0);
}

}  // namespace

Json fileIcons(IconService& icons, MainQueue& mainQueue, const Params& params) {
  const int size = iconSize(params);
  Json entries = Json::array();
  for (const std::string& path : params.strings("paths").value_or(std::vector<std::string>{})) {
    if (!icons.exists(path)) continue;
    std::optional<std::string> png;
    // The closure writes `png` by reference, so this relies on the call returning only after the
    // drawing is done.
    mainQueue.runAndWait([&] { png = icons.drawPng(path, size); });
    if (!png) continue;
    entries.push_back(Json{{"path", path}, {"mimeType", "image/png"}, {"data", base64Encode(*png)}});
  }
  return Json{{"icons", std::move(entries)}};
}

Json processFootprints(SystemInfo& system, const Params& params) {
  Json footprints = Json::object();
  const Json* pids = params.find("pids");
  if (pids == nullptr || !pids->is_array()) return Json{{"footprints", std::move(footprints)}};
  // Elements that are not numbers are no ids at all, so they do not use up the limit; ids out
  // of range do.
  std::size_t looked = 0;
  for (const Json& element : *pids) {
    if (!element.is_number()) continue;
    // The counter is compared before it is raised: 4096 numbers are looked at and the next one
    // ends the loop.
    if (looked++ == kMaxPids) break;
    const std::optional<std::int32_t> pid = pidFrom(element);
    if (!pid) continue;
    if (std::optional<std::int64_t> bytes = system.physicalFootprint(*pid)) {
      // JSON object keys are strings, hence the conversion. An id listed twice still gives one
      // entry, holding the later reading.
      footprints[std::to_string(*pid)] = *bytes;
    }
  }
  return Json{{"footprints", std::move(footprints)}};
}

Json batteryEntry(const PowerSourceDescription& source) {
  Json entry = {
      {"name", source.name.value_or("battery")},
      {"percent", nullptr},
      {"charging", source.isCharging.value_or(false)},
      {"charged", source.isCharged.value_or(false)},
      {"power_source", source.powerSourceState.value_or("")},
  };
  // Without both capacities, or with a maximum of 0, `percent` stays null, so an unknown charge
  // differs from an empty battery.
  if (source.currentCapacity && source.maxCapacity && *source.maxCapacity > 0) {
    entry["percent"] = percentOf(*source.currentCapacity, *source.maxCapacity);
  }
  // Zero and negative times are left out of the entry altogether, so readers must expect the key
  // to be absent.
  if (source.timeToEmpty && *source.timeToEmpty > 0) entry["minutes_to_empty"] = *source.timeToEmpty;
  if (source.timeToFullCharge && *source.timeToFullCharge > 0) {
    entry["minutes_to_full"] = *source.timeToFullCharge;
  }
  if (source.batteryHealth) entry["health"] = *source.batteryHealth;
  return entry;
}

const char* thermalStateWord(int state) {
  switch (state) {
    case 0: return "nominal";
    case 1: return "fair";
    case 2: return "serious";
    case 3: return "critical";
    default: return "unknown";
  }
}

Json batteryStatus(PowerSources& power, SystemInfo& system) {
  Json batteries = Json::array();
  // No information at all reads as a machine without a battery.
  for (const PowerSourceDescription& source : power.sources().value_or(std::vector<PowerSourceDescription>{})) {
    // Other kinds of power source do not count towards `has_battery`.
    if (source.type == kInternalBatteryType) batteries.push_back(batteryEntry(source));
  }
  // Braced initializers are evaluated left to right, so `has_battery` is read before `batteries`
  // is moved from; swapping the two would test an emptied value.
  return Json{
      {"has_battery", !batteries.empty()},
      {"batteries", std::move(batteries)},
      {"providing_power_source", power.providingSourceType()},
      {"low_power_mode", system.lowPowerModeEnabled()},
      {"thermal_state", thermalStateWord(system.thermalState())},
  };
}

}  // namespace mirl
