// Whole-file reads and crash-safe whole-file replacement, for the file-backed platform models.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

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

// True for a name replaceFileAtomically gives its temporary files: "." + the file's name +
// ".tmp-" + digits. Such a file outlives its write only when the process was killed.
bool isReplacementTemporary(std::string_view name);

// Flushes a folder's entries (after a rename in it) so the change survives a crash.
void syncFolder(const std::filesystem::path& folder);

}  // namespace mirl
