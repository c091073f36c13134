// Removing what this program's own writes leave behind when the process is killed mid-way:
// temporary files of atomic replacements, and (for the stores that use them) staging folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace mirl {

// A leftover younger than this may belong to a write another running helper is still making.
inline constexpr std::chrono::minutes leftoverAge{10};

// Removes the entries directly in `folder` that `ours` accepts by name and that were last
// changed longer than leftoverAge ago: regular files, and folders with all they hold (links are
// never followed or removed). Nothing else is touched; errors are passed over, since a sweep
// only tidies up.
void sweepLeftovers(const std::filesystem::path& folder,
                    const std::function<bool(std::string_view name, bool isFolder)>& ours);

// The temporary files of replaceFileAtomically, and nothing else.
void sweepReplacementTemporaries(const std::filesystem::path& folder);

}  // namespace mirl
