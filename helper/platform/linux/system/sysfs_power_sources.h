// Power sources from /sys/class/power_supply: batteries, UPSes and the AC adapter.
#pragma once

#include <filesystem>

#include "platform/power_sources.h"

namespace mirl {

// Reads the power_supply class below `root` ("/" live, a fixture tree in tests). A system
// battery (not a mouse's or a keyboard's) is an internal battery; capacities are energy
// (µWh) or charge (µAh) figures, else the percentage against 100; times are in minutes.
class SysfsPowerSources final : public PowerSources {
 public:
  explicit SysfsPowerSources(std::filesystem::path root = "/");

  std::optional<std::vector<PowerSourceDescription>> sources() override;
  std::string providingSourceType() override;

 private:
  bool externalPowerOnline() const;

  std::filesystem::path root_;
};

}  // namespace mirl
