// Process footprints from /proc, thermal state from /sys/class/thermal, the power profile.
#pragma once

#include <filesystem>

#include "platform/system_info.h"

namespace mirl {

// Reads below `root` ("/" live, a fixture tree in tests).
//
// Footprint: Linux has no single "physical footprint"; the closest figure is the memory only
// this process holds and would lose on exit: its resident anonymous pages (RssAnon) plus
// what of them sits in swap (VmSwap), from /proc/<pid>/status. File-backed and shared pages
// are left out, as the footprint leaves out clean and shared memory. A process without user
// memory (a kernel thread) has footprint 0; a thread id that is not its group's leader is not
// a process and has none.
//
// Thermal state: the highest trip point any thermal zone has reached: none → nominal,
// an active (fan) trip → fair, a passive (throttling) trip → serious, hot or critical →
// critical.
//
// Low-power mode: the ACPI platform profile "low-power", or power-profiles-daemon's
// "power-saver" profile.
class ProcfsSystemInfo final : public SystemInfo {
 public:
  explicit ProcfsSystemInfo(std::filesystem::path root = "/");

  std::optional<std::int64_t> physicalFootprint(std::int32_t pid) override;
  int thermalState() override;
  bool lowPowerModeEnabled() override;

 private:
  std::filesystem::path root_;
};

}  // namespace mirl
