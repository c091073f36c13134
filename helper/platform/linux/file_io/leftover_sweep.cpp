/*
 * Clears stale hidden entries out of a single folder, without looking for candidates in its
 * subfolders. Candidates are gathered in a first pass by name, type, the caller's predicate and
 * age, then deleted in a second, where one failed removal does not stop the rest.
 */
#include "platform/linux/file_io/leftover_sweep.h"

#include <sys/stat.h>

#include <vector>

#include "platform/linux/file_io/file_replace.h"

namespace mirl {
namespace fs = std::filesystem;
namespace {

// Goes by the modification time, and the comparison is strict: an entry stamped in the future has
// a negative age and stays.
bool oldEnough(const struct stat& entry) {
  const auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(entry.st_mtim.tv_sec) + std::chrono::nanoseconds(entry.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - changed > leftoverAge;
}

}  // namespace

void sweepLeftovers(const fs::path& folder, const std::function<bool(std::string_view, bool)>& ours) {
  std::vector<fs::path> found;  // removed after the listing, which removals would disturb
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() != '.') continue;  // every name this program leaves is hidden
    struct stat entry {};
    // lstat looks at a link itself, so a link is neither folder nor regular file and is skipped
    // below.
    if (::lstat(it->path().c_str(), &entry) != 0) continue;
    const bool isFolder = S_ISDIR(entry.st_mode);
    if ((!isFolder && !S_ISREG(entry.st_mode)) || !ours(name, isFolder) || !oldEnough(entry)) continue;
    found.push_back(it->path());
  }
  for (const fs::path& leftover : found) {
    std::error_code ignored;
    fs::remove_all(leftover, ignored);  // a file or a folder; a link inside is removed, not followed
  }
}

void sweepReplacementTemporaries(const fs::path& folder) {
  sweepLeftovers(folder, [](std::string_view name, bool isFolder) {
    return !isFolder && isReplacementTemporary(name);
  });
}

}  // namespace mirl
