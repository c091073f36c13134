// Facts about the running system and its processes: memory footprints, thermal state, power mode.
#pragma once

#include <cstdint>
#include <optional>

namespace mirl {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // The process's physical memory footprint in bytes; absent when the process does not exist
  // or the system refuses to tell.
  virtual std::optional<std::int64_t> physicalFootprint(std::int32_t pid) = 0;
  // 0 nominal, 1 fair, 2 serious, 3 critical.
  virtual int thermalState() = 0;
  virtual bool lowPowerModeEnabled() = 0;
};

}  // namespace mirl
