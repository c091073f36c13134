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

// Writes `bytes` to a hidden temporary file beside `path`, flushes it to disk and renames it
// over `path`, so readers see the old content or the new, never a part. Throws
// std::system_error naming the file when any step fails (the temporary file is removed).
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Flushes a folder's entries (after a rename in it) so the change survives a crash.
void syncFolder(const std::filesystem::path& folder);

}  // namespace mirl
