/*
 * Turns the system's list of mounted volumes into a JSON array. The list is requested once, and
 * each entry becomes an object with a fixed set of keys, because absent values are replaced by
 * fallbacks instead of being left out. An entry without resource values produces no object and is
 * skipped without failing the others.
 */
#include "files/volumes.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "bridge/helper_error.h"

namespace mirl {
namespace {

std::string lastComponent(const std::string& mountPoint) {
  // A trailing slash makes filename() empty, so the loop steps up to the parent: "/Volumes/Data/"
  // becomes "/Volumes/Data" and gives "Data". For "/" there is no relative part, the loop does not
  // run, and the mount point itself is the name.
  std::filesystem::path path(mountPoint);
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  const std::string name = path.filename().string();
  return name.empty() ? mountPoint : name;
}

}  // namespace

std::optional<Json> volumeObject(const MountedVolume& volume) {
  if (!volume.resources) return std::nullopt;
  const VolumeResources& values = *volume.resources;
  const std::string format = values.localizedFormatDescription.value_or("");
  std::string fileSystem = volume.fileSystem ? volume.fileSystem->typeName : "";
  if (fileSystem.empty()) fileSystem = format.empty() ? "unknown" : format;

  const std::int64_t total = values.totalCapacity.value_or(0);
  // The figure for important usage wins whenever it is present, even when it is 0; the plain
  // capacity only stands in for an absent one.
  const std::int64_t free =
      values.availableCapacityForImportantUsage.value_or(values.availableCapacity.value_or(0));
  const std::string name = values.name && !values.name->empty() ? *values.name : lastComponent(volume.mountPoint);
  // An absent total counts as 0, so total minus free can be negative; the clamp keeps usedBytes at
  // 0 then.
  return Json{
      {"name", name},
      {"mountPoint", volume.mountPoint},
      {"fileSystem", fileSystem},
      {"format", format},
      {"totalBytes", total},
      {"freeBytes", free},
      {"usedBytes", std::max<std::int64_t>(total - free, 0)},
      {"device", volume.fileSystem ? volume.fileSystem->mountedFrom : ""},
      {"isRoot", values.isRootFileSystem.value_or(false)},
      {"isInternal", values.isInternal.value_or(false)},
      {"isLocal", values.isLocal.value_or(true)},
      {"isEjectable", values.isEjectable.value_or(false)},
      {"isRemovable", values.isRemovable.value_or(false)},
      {"isReadOnly", values.isReadOnly.value_or(false)},
      {"isEncrypted", values.isEncrypted.value_or(false)},
  };
}

Json volumeList(VolumeSource& source) {
  const std::optional<std::vector<MountedVolume>> volumes = source.mountedVolumes();
  if (!volumes) throw HelperError(code::executionFailed, "macOS did not return the mounted volumes");
  Json list = Json::array();
  for (const MountedVolume& volume : *volumes) {
    if (std::optional<Json> object = volumeObject(volume)) list.push_back(std::move(*object));
  }
  return list;
}

}  // namespace mirl
