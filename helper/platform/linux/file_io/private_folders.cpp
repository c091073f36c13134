/*
 * Makes owner-only folders by giving mkdir the mode at creation, parents before children.
 */
#include "platform/linux/file_io/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace mirl {
namespace fs = std::filesystem;

bool makePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  throw std::system_error(errno, std::generic_category(), "cannot make the folder " + folder.string());
}

void makePrivateFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return;
  const fs::path parent = folder.parent_path();
  // The root is its own parent and a bare relative name has an empty one; both end the recursion.
  if (!parent.empty() && parent != folder) makePrivateFolders(parent);
  // Another process may have made the folder since the check above, which is as good as making it
  // here.
  if (!makePrivateFolder(folder) && !fs::is_directory(folder, error)) {
    throw std::system_error(ENOTDIR, std::generic_category(), "cannot make the folder " + folder.string());
  }
}

}  // namespace mirl
