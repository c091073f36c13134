#include "folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Entries made, removed, renamed, written or re-stamped, and the folder itself going away.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool switchedOff() {
  const char* setting = std::getenv("MIRL_FOLDER_WATCH");
  return setting != nullptr && std::string_view(setting) == "off";
}

int openQueue() { return switchedOff() ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

bool within(const fs::path& folder, const fs::path& path) {
  return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);  // follows links: a linked folder counts
}

}  // namespace

FolderWatch::FolderWatch(fs::path root, int depth) : root_(std::move(root)), depth_(depth) {
  // Only a trailing separator goes: folding "link/.." away could name another folder.
  if (!root_.has_filename() && root_.has_parent_path()) root_ = root_.parent_path();
  rootIdentity_ = rootIdentity();
  fd_ = openQueue();
  if (fd_ >= 0) watchTree(root_, 0, nullptr);
}

FolderWatch::~FolderWatch() { closeWatches(); }

void FolderWatch::closeWatches() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  byPath_.clear();
  byWatch_.clear();
}

std::optional<std::pair<dev_t, ino_t>> FolderWatch::rootIdentity() const {
  struct stat info {};
  if (::stat(root_.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

void FolderWatch::rebuild() {
  closeWatches();  // a new queue: whatever the old one still held is covered by "everything"
  failed_ = false;
  rootIdentity_ = rootIdentity();
  fd_ = openQueue();
  if (fd_ >= 0) watchTree(root_, 0, nullptr);
}

bool FolderWatch::watching() const {
  const std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

FolderChanges FolderWatch::drain() {
  const std::lock_guard lock(mutex_);
  FolderChanges changes;
  if (fd_ < 0) {
    changes.everything = true;
    return changes;
  }
  const bool complete = readEvents(changes);
  // A root moved away with a copy moved in (a restore, say) tells its watches nothing: the
  // watches stay on the old folders until they are set up on the new ones.
  if (!complete || failed_ || rootIdentity() != rootIdentity_) {
    rebuild();
    changes.everything = true;
  }
  if (std::exchange(reportAll_, false)) changes.everything = true;
  if (changes.everything) {
    changes.folders.clear();
    changes.names.clear();
  }
  // A folder that also changed as a whole keeps no names; the others join the changed folders.
  for (auto it = changes.names.begin(); it != changes.names.end();) {
    if (changes.folders.insert(it->first).second) {
      ++it;
    } else {
      it = changes.names.erase(it);
    }
  }
  return changes;
}

bool FolderWatch::readEvents(FolderChanges& changes) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (length == 0) return false;
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_Q_OVERFLOW) return false;
      const char* name = event.len > 0 ? buffer + at + sizeof event : "";
      handleEvent(event.wd, event.mask, name, changes);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

void FolderWatch::handleEvent(int wd, std::uint32_t mask, const char* name, FolderChanges& changes) {
  const auto target = byWatch_.find(wd);
  if (target == byWatch_.end()) return;  // a watch already dropped: its folder was dealt with then
  if (mask & IN_IGNORED) return recheck(wd, true, changes);
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return recheck(wd, false, changes);
  const std::vector<fs::path> paths = target->second.paths;  // the handling below may change them
  for (const fs::path& folder : paths) {
    if (*name == '\0') {
      changes.folders.insert(folder);
      continue;
    }
    changes.names[folder].insert(name);
    const auto watched = byPath_.find(folder);
    if (watched == byPath_.end() || watched->second.level >= depth_) continue;
    const int level = watched->second.level + 1;
    const fs::path child = folder / name;
    if (mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) forget(child, &changes.folders);
    const bool appeared = mask & (IN_CREATE | IN_MOVED_TO);
    // A folder made readable by a change of mode can be watched now.
    const bool opened = (mask & IN_ATTRIB) && (mask & IN_ISDIR) && !byPath_.contains(child);
    if ((appeared || opened) && isFolder(child)) watchTree(child, level, &changes.folders);
  }
}

void FolderWatch::recheck(int wd, bool watchGone, FolderChanges& changes) {
  const std::vector<fs::path> paths = byWatch_[wd].paths;
  if (watchGone) byWatch_.erase(wd);  // the kernel dropped it: nothing left to remove
  for (const fs::path& folder : paths) {
    const auto watched = byPath_.find(folder);
    if (watched == byPath_.end()) continue;
    const int level = watched->second.level;
    forget(folder, &changes.folders);
    if (folder != root_) changes.folders.insert(folder.parent_path());
    // Set up again what is at that path now, if it is still inside the tree.
    if (folder == root_ || byPath_.contains(folder.parent_path())) {
      if (folder == root_ || isFolder(folder)) watchTree(folder, level, &changes.folders);
    }
  }
}

void FolderWatch::watchTree(const fs::path& folder, int level, std::set<fs::path>* changed) {
  const int wd = ::inotify_add_watch(fd_, folder.c_str(), watchedEvents);
  if (wd < 0) {
    // A folder gone again or unreadable is left to the events of its parent; a missing root, or
    // the kernel's limits, leave the tree unwatched, so every drain reports everything.
    const bool passing = errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP;
    if (!passing || folder == root_) failed_ = true;
    return;
  }
  byPath_[folder] = Watched{wd, level};
  std::vector<fs::path>& paths = byWatch_[wd].paths;
  if (std::find(paths.begin(), paths.end(), folder) == paths.end()) paths.push_back(folder);
  if (changed != nullptr) changed->insert(folder);
  if (level >= depth_) return;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (isFolder(it->path())) watchTree(it->path(), level + 1, changed);
  }
}

void FolderWatch::forget(const fs::path& folder, std::set<fs::path>* changed) {
  for (auto it = byPath_.lower_bound(folder); it != byPath_.end() && within(folder, it->first);) {
    dropPath(it->second.wd, it->first);
    if (changed != nullptr) changed->insert(it->first);
    it = byPath_.erase(it);
  }
}

void FolderWatch::dropPath(int wd, const fs::path& folder) {
  const auto target = byWatch_.find(wd);
  if (target == byWatch_.end()) return;
  std::erase(target->second.paths, folder);
  if (!target->second.paths.empty()) return;
  ::inotify_rm_watch(fd_, wd);
  byWatch_.erase(target);
}

}  // namespace mirl
