// The calendar tree kept in memory between requests, re-read only where the folder watch says it changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/file_io/stamped_file_cache.h"
#include "platform/linux/file_io/folder_watch.h"

namespace mirl::calendar_tree {

// An item file of a calendar folder and its stamp when it was last looked at: when its folder
// changed, or, for a file the folder's watch cannot vouch for, at the start of every request.
struct ItemEntry {
  std::filesystem::path path;
  FileStamp stamp;
  // A symbolic link to a file elsewhere, or a file with more than one hard link: its changes
  // through another name are never seen by its folder's watch.
  bool linked = false;
  // It changed within a tick of the clock of its last look: a second change may keep its stamp.
  // Not part of what the entry says of the file (a file that settles is the same file).
  bool unsettled = false;

  // Whether the folder's watch cannot vouch for it: it is looked at again (its bytes hashed
  // into its stamp) at the start of every request.
  bool lookedAtEachTime() const { return linked || unsettled; }
  // The file's stamp as of the start of this request.
  std::optional<FileStamp> stampNow() const { return stamp; }
  bool operator==(const ItemEntry& other) const {
    return path.native() == other.path.native() && stamp == other.stamp && linked == other.linked;
  }
  // The entry for the item file at `path` as it is now; absent when it is gone. Its bytes are
  // hashed into the stamp when it is looked at each time, or when `hashed` (to compare with an
  // entry that was).
  static std::optional<ItemEntry> lookAt(const std::filesystem::path& path, bool symbolicLink, bool hashed = false);
};
using ItemList = std::vector<ItemEntry>;  // by name

// One reading of the tree: `items[i]` are the item files of `tree.calendars[i]`. Never changed
// once made, so a request may keep reading it while the next is made.
struct TreeState {
  Snapshot tree;
  std::vector<std::shared_ptr<const ItemList>> items;

  const ItemList& itemsOf(const CalendarFolder& calendar) const;
  // The item file at `path` in that calendar, if it holds one.
  const ItemEntry* item(const CalendarFolder& calendar, const std::filesystem::path& path) const;
};

class WatchedTree {
 public:
  explicit WatchedTree(std::filesystem::path root);

  struct Reading {
    std::shared_ptr<const TreeState> state;
    bool changed = false;    // read again: something changed since the last reading
    bool filesGone = false;  // some item file of the last reading is no longer there
  };
  // The tree with every change finished before this call: the watch is drained and what it names
  // read again (the whole tree when it cannot tell, or when vdirsyncer's configuration changed).
  Reading current();

  // Changes only when the tree may have: a drain that reports a change, or `changed()`. Without
  // the kernel's reports every call gives a new number.
  std::uint64_t generation();
  // This process changed the tree.
  void changed() { ++generation_; }

 private:
  std::shared_ptr<TreeState> reread(const FolderChanges& changes, bool wholeTree);
  // The state with the files looked at each time looked at again; null when none changed.
  // The state with the files looked at each time looked at again; null when none changed. Files
  // that settled leave the ones looked at.
  std::shared_ptr<TreeState> relookedAt(const TreeState& state);
  // Notes the entries of `next`'s lists made since `before` that are to be looked at each time.
  void noteLookedAtEachTime(const TreeState* before, const TreeState& next);
  bool syncedChanged();

  std::filesystem::path root_;
  FolderWatch watch_;
  std::mutex refresh_;  // one reading at a time; readers of a made state never wait on it
  std::shared_ptr<const TreeState> state_;
  std::optional<FileStamp> configStamp_;
  // The item files looked at at the start of every request, by calendar folder.
  std::map<std::filesystem::path, std::set<std::string>> lookedAtEachTime_;
  bool configRead_ = false;
  Synced synced_;
  std::atomic<std::uint64_t> generation_{0};
};

// Marks the tree changed by this process when it goes, however the change ended: one that failed
// part way may still have written something.
class TreeChange {
 public:
  explicit TreeChange(WatchedTree& tree) : tree_(tree) {}
  ~TreeChange() { tree_.changed(); }
  TreeChange(const TreeChange&) = delete;
  TreeChange& operator=(const TreeChange&) = delete;

 private:
  WatchedTree& tree_;
};

}  // namespace mirl::calendar_tree
