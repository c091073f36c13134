// The mounted volumes of the machine with the values the system knows about each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// What the file manager's volume resource values say; every value the system does not know is
// absent, and the caller applies the defaults.
struct VolumeResources {
  std::optional<std::string> name;
  std::optional<std::int64_t> totalCapacity;
  std::optional<std::int64_t> availableCapacity;
  std::optional<std::int64_t> availableCapacityForImportantUsage;
  std::optional<bool> isInternal;
  std::optional<bool> isEjectable;
  std::optional<bool> isRemovable;
  std::optional<bool> isReadOnly;
  std::optional<bool> isLocal;
  std::optional<bool> isEncrypted;
  std::optional<bool> isRootFileSystem;
  std::optional<std::string> localizedFormatDescription;
};

// What statfs says of the mount point.
struct FileSystemStat {
  std::string typeName;     // e.g. "ext4"
  std::string mountedFrom;  // e.g. "/dev/sda1"
};

struct MountedVolume {
  std::string mountPoint;
  std::optional<VolumeResources> resources;  // absent: the values could not be read
  std::optional<FileSystemStat> fileSystem;  // absent: statfs failed
};

class VolumeSource {
 public:
  virtual ~VolumeSource() = default;

  // The volumes a person would see, hidden (pseudo) file systems left out, in the system's
  // order; absent when the system gives no list at all.
  virtual std::optional<std::vector<MountedVolume>> mountedVolumes() = 0;
};

}  // namespace mirl
