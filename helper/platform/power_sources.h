// The machine's power sources: batteries, UPSes and which kind of source is providing power.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// One source's description; each member stands for the power-source key of the same name, and
// is absent when the system does not give it.
struct PowerSourceDescription {
  std::optional<std::string> type;              // "Type", e.g. "InternalBattery"
  std::optional<std::string> name;              // "Name"
  std::optional<std::int64_t> currentCapacity;  // "Current Capacity"
  std::optional<std::int64_t> maxCapacity;      // "Max Capacity"
  std::optional<bool> isCharging;               // "Is Charging"
  std::optional<bool> isCharged;                // "Is Charged"
  std::optional<std::string> powerSourceState;  // "Power Source State", e.g. "AC Power"
  std::optional<std::int64_t> timeToEmpty;      // "Time to Empty", minutes, -1 while calculating
  std::optional<std::int64_t> timeToFullCharge; // "Time to Full Charge", minutes
  std::optional<std::string> batteryHealth;     // "BatteryHealth"
};

inline constexpr const char* kInternalBatteryType = "InternalBattery";
inline constexpr const char* kACPowerState = "AC Power";
inline constexpr const char* kBatteryPowerState = "Battery Power";

class PowerSources {
 public:
  virtual ~PowerSources() = default;

  // Every source in the system's order; absent when the system gives no information at all.
  virtual std::optional<std::vector<PowerSourceDescription>> sources() = 0;
  // The kind of source now providing power ("AC Power", "Battery Power"), "" when none.
  virtual std::string providingSourceType() = 0;
};

}  // namespace mirl
