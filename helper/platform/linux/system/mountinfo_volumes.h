// Mounted volumes from /proc/self/mountinfo, statvfs capacities and the block devices in /sys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/volume_source.h"

namespace mirl {

// What statvfs says of a mount point.
struct VolumeCapacity {
  std::int64_t totalBytes = 0;
  std::int64_t availableBytes = 0;  // to unprivileged users
  bool readOnly = false;
};

// statvfs(2) on the path; absent when it fails.
std::optional<VolumeCapacity> statvfsCapacity(const std::string& mountPoint);

// Reads proc, sys and dev below `root` ("/" on a live system, a fixture tree in tests) and asks
// `capacity` about each mount point.
class MountinfoVolumes final : public VolumeSource {
 public:
  using CapacityReader = std::function<std::optional<VolumeCapacity>(const std::string&)>;

  explicit MountinfoVolumes(std::filesystem::path root = "/", CapacityReader capacity = statvfsCapacity);

  std::optional<std::vector<MountedVolume>> mountedVolumes() override;

 private:
  std::filesystem::path root_;
  CapacityReader capacity_;
};

// One line of mountinfo, its fields unescaped.
struct MountinfoEntry {
  std::string deviceNumber;  // "major:minor"
  std::string mountPoint;
  std::string options;       // per-mount options, e.g. "rw,relatime"
  std::string fileSystemType;
  std::string source;
};

std::optional<MountinfoEntry> parseMountinfoLine(const std::string& line);

// Pseudo and runtime file systems that a person does not think of as volumes.
bool isHiddenMount(const MountinfoEntry& entry);

}  // namespace mirl
