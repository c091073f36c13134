// Whole-file reads and crash-safe whole-file replacement, for the file-backed platform models.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/file_io/file_version.h"

namespace mirl {

// The file's bytes, or absent when it cannot be read (missing, a folder, a FIFO or device, no
// permission) or holds more than `mostBytes`.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::size_t mostBytes = std::numeric_limits<std::size_t>::max());

// Writes `bytes` to a hidden temporary file beside the file, flushes it to disk and renames it
// over the file, so readers see the old content or the new, never a part. When `path` is a
// symbolic link the file it points to is replaced, in its own folder, and the link stays (a
// person links files and folders of other programs into the data on purpose). A new file is
// made private (0600); a replaced one keeps its mode. Throws std::system_error naming the file
// when any step fails; the temporary file is removed then.
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same, only while the file is still the version `expected` (or, when that is absent, only
// where there is no file): the new version, or absent when the file is not the one expected
// and nothing was written. The file is looked at before the rename, and the rename swaps
// (RENAME_EXCHANGE) the new file in and hands the old one back, which is checked once more and
// swapped back when another program replaced or rewrote it in the meantime. On a file system
// that cannot swap, the file is renamed over after the look.
std::optional<FileVersion> replaceIfUnchanged(const std::filesystem::path& path, std::string_view bytes,
                                              const std::optional<FileVersion>& expected);

enum class RemoveOutcome { removed, changed, gone };
// Removes the file only while it is the version `expected`: it is moved aside, checked there,
// and put back when another program changed it meanwhile. A link is removed, not what it points to.
RemoveOutcome removeIfUnchanged(const std::filesystem::path& path, const FileVersion& expected);

// True for a name replaceFileAtomically gives its temporary files: "." + the file's name +
// ".tmp-" + digits. Such a file outlives its write only when the process was killed.
bool isReplacementTemporary(std::string_view name);

// Flushes a folder's entries (after a rename in it) so the change survives a crash.
void syncFolder(const std::filesystem::path& folder);

}  // namespace mirl
