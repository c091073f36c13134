// What tells one version of a file from another, and reading a file together with its version.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// The file a version was read from (device and inode), its size, its modification and change
// times to the nanosecond, and a hash of its bytes. A file system whose clock ticks in whole
// seconds can keep size and times through a quick second write; the hash still tells it apart.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  long long changedSeconds = 0;
  long changedNanoseconds = 0;
  std::size_t hash = 0;
  bool operator==(const FileVersion&) const = default;

  // The same file with the same bytes, whatever its change time says: renaming a file moves
  // its change time on, so this is how a file is recognised after a rename.
  bool sameFileAndBytes(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
           hash == other.hash;
  }
};

struct VersionedBytes {
  std::string bytes;
  FileVersion version;
};

// The bytes of the regular file at `path` (links followed) and the version they are; absent
// when it is missing, not a regular file, unreadable or larger than `mostBytes`. A file that
// changes while it is read is read again, so the bytes are those of the version given.
std::optional<VersionedBytes> readVersioned(const std::filesystem::path& path,
                                            std::size_t mostBytes = std::numeric_limits<std::size_t>::max());

// The version of the entry `name` of the open folder `folder` (not following a link there);
// absent when there is none or it is not a regular file.
std::optional<FileVersion> versionAt(int folder, const std::string& name);

std::size_t hashOfBytes(std::string_view bytes);

}  // namespace mirl
