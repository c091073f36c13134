// Making folders for personal data: only their owner may read them, whatever the umask.
#pragma once

#include <filesystem>

namespace mirl {

// Makes `folder` with mode 0700. False when something of that name is there already; throws
// std::system_error naming the folder on any other failure.
bool makePrivateFolder(const std::filesystem::path& folder);

// Makes `folder` and every missing folder above it with mode 0700 (as the XDG rules ask for a
// missing data home), leaving folders that exist as they are. Throws std::system_error naming
// the folder that cannot be made, or a path that is in the way and not a folder.
void makePrivateFolders(const std::filesystem::path& folder);

}  // namespace mirl
