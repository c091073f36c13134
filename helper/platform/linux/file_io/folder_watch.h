// Learns from the kernel (inotify) which folders of a tree changed, so a store re-reads only those.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mirl {

// What changed below a watched root since the last drain.
struct FolderChanges {
  bool everything = false;  // overflow, a watch that could not be added, or no inotify: rescan all
  std::set<std::filesystem::path> folders;  // watched folders whose entries or files changed
  // For a folder of `folders` each of whose changes the kernel told with the entry's name, the
  // names (a file written, made, removed or renamed in or out); a folder not named here changed
  // as a whole (its watch was set up again, or an event came without a name).
  std::map<std::filesystem::path, std::set<std::string>> names;
  bool any() const { return everything || !folders.empty(); }
};

// One inotify watch per folder of the tree, root included, down to a depth. Folders that appear
// below (made, renamed in, or linked in) are watched from then on; folders that go are
// forgotten. A link to a folder elsewhere is watched where it points. When the kernel's queue
// overflows or a watch cannot be added, the next drain says "everything" and the watches are
// set up again; without inotify (or with MIRL_FOLDER_WATCH=off in the environment, for trees
// on network filesystems whose remote changes inotify never sees) every drain says so.
class FolderWatch {
 public:
  // Watches `root` and the folders below it down to `depth` levels (root is level 0).
  FolderWatch(std::filesystem::path root, int depth);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Every change finished before this call, since the previous one; thread-safe.
  FolderChanges drain();

  // Whether changes are learnt from the kernel; when false every drain reports everything.
  bool watching() const;
  // The root as the reported folders begin with it (without a trailing separator).
  const std::filesystem::path& root() const { return root_; }

 private:
  struct Watched {
    int wd = -1;
    int level = 0;
  };
  struct Target {
    std::vector<std::filesystem::path> paths;  // more than one when links share a folder
  };

  void rebuild();
  void closeWatches();
  // The device and inode of the root now; absent when it is not there.
  std::optional<std::pair<dev_t, ino_t>> rootIdentity() const;
  // Watches `folder` (at `level`) and its subfolders, adding each to `changed` when given.
  void watchTree(const std::filesystem::path& folder, int level, std::set<std::filesystem::path>* changed);
  // Drops the watches of `folder` and of everything below it.
  void forget(const std::filesystem::path& folder, std::set<std::filesystem::path>* changed);
  void dropPath(int wd, const std::filesystem::path& folder);
  // Reads the queue; false when it overflowed or could not be read.
  bool readEvents(FolderChanges& changes);
  void handleEvent(int wd, std::uint32_t mask, const char* name, FolderChanges& changes);
  // A watched folder itself was moved, deleted or unwatched: sets its paths up again.
  void recheck(int wd, bool watchGone, FolderChanges& changes);

  std::filesystem::path root_;
  int depth_ = 0;
  int fd_ = -1;
  bool reportAll_ = true;  // the first drain reports everything
  bool failed_ = false;    // a watch could not be added: report everything and set up again
  std::optional<std::pair<dev_t, ino_t>> rootIdentity_;  // of the root the watches were set up on
  std::map<std::filesystem::path, Watched> byPath_;
  std::map<int, Target> byWatch_;
  mutable std::mutex mutex_;
};

}  // namespace mirl
