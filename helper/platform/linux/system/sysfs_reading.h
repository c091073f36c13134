// Small readers of the one-value text files that /proc and /sys are made of.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl::sysfs {

// The file's first line without trailing blanks; absent when it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& file);
// The file's first line as a decimal integer; absent when unreadable or not a number.
std::optional<std::int64_t> readInteger(const std::filesystem::path& file);
// The entries of a folder, sorted by name; empty when it cannot be listed.
std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder);

}  // namespace mirl::sysfs
