#include "platform/linux/calendar_store/watched_tree.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "bridge/usable_cores.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/file_io/scan_helpers.h"

namespace mirl::calendar_tree {
namespace fs = std::filesystem;
namespace {

// The tree's levels: the root, its account folders, their calendar folders (which hold the items).
constexpr int calendarLevel = 2;

// The files event_items::itemFiles lists in `folder`, their stamps not yet taken: what the
// listing already tells (whether an entry is a link, a regular file) is taken from it.
ItemList itemFilesIn(const fs::path& folder) {
  ItemList found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!event_items::isItemFile(*it)) continue;
    std::error_code typeError;
    found.push_back(ItemEntry{it->path(), {}, it->is_symlink(typeError)});
  }
  return found;
}

// Takes the stamp of every entry of `lists`, one stat each, on several threads when they are
// many; an entry whose file is gone meanwhile leaves its list.
void takeStamps(std::vector<ItemList>& lists) {
  std::vector<std::pair<std::size_t, std::size_t>> files;  // (list, entry)
  for (std::size_t l = 0; l < lists.size(); ++l) {
    for (std::size_t e = 0; e < lists[l].size(); ++e) files.emplace_back(l, e);
  }
  std::vector<char> gone(files.size(), 0);
  scanInParallel(files.size(), scanThreadsFor(files.size(), 512, usableCores()),
                 [&](std::size_t i, std::size_t) {
                   ItemEntry& entry = lists[files[i].first][files[i].second];
                   auto stamp = FileStamp::of(entry.path, {});
                   if (stamp) entry.stamp = std::move(*stamp);
                   gone[i] = !stamp;
                 });
  for (std::size_t i = files.size(); i-- > 0;) {  // from the back, so the places still hold
    ItemList& list = lists[files[i].first];
    if (gone[i]) list.erase(list.begin() + static_cast<std::ptrdiff_t>(files[i].second));
  }
}

// The item files of each of `folders` with their stamps, by name; the folders are listed on
// several threads.
std::vector<ItemList> listItems(const std::vector<fs::path>& folders) {
  std::vector<ItemList> found(folders.size());
  scanInParallel(folders.size(), std::min<std::size_t>(folders.size(), usableCores()),
                 [&](std::size_t f, std::size_t) { found[f] = itemFilesIn(folders[f]); });
  takeStamps(found);
  for (ItemList& listed : found) {
    std::sort(listed.begin(), listed.end(),
              [](const ItemEntry& a, const ItemEntry& b) { return a.path.native() < b.path.native(); });
  }
  return found;
}

// Where the entry for `path` stands, or would stand, in a folder's list. The paths share their
// folder, so their order is that of their names, which plain string comparison gives without
// walking each path's components.
template <typename List>
auto positionOf(List& items, const fs::path& path) {
  return std::lower_bound(items.begin(), items.end(), path.native(),
                          [](const ItemEntry& entry, const std::string& p) { return entry.path.native() < p; });
}

// The entry for `path` in a folder's list.
const ItemEntry* entryAt(const ItemList& items, const fs::path& path) {
  const auto at = positionOf(items, path);
  return at != items.end() && at->path.native() == path.native() ? &*at : nullptr;
}

// `old` with the entries `names` names looked at again: each that is an item file now gets its
// stamp, each that is not one any more leaves. A store writing one file of a large calendar so
// costs one stat, not one for every file of the folder.
ItemList updatedList(const ItemList& old, const fs::path& folder, const std::set<std::string>& names) {
  ItemList list = old;
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    const auto at = positionOf(list, path);
    const bool listed = at != list.end() && at->path.native() == path.native();
    std::error_code error;
    const fs::directory_entry entry(path, error);
    std::optional<FileStamp> stamp = !error && event_items::isItemFile(entry) ? FileStamp::of(path, {}) : std::nullopt;
    if (!stamp) {
      if (listed) list.erase(at);
      continue;
    }
    std::error_code typeError;
    ItemEntry made{path, std::move(*stamp), entry.is_symlink(typeError)};
    if (listed) {
      *at = std::move(made);
    } else {
      list.insert(at, std::move(made));
    }
  }
  return list;
}

// Calendar folders by their path's text. Both readings of the tree spell a folder's path the same
// way, and hashing the text keeps a change of one calendar from costing a comparison of paths,
// component by component, for every calendar of the tree.
template <typename Value>
using ByFolder = std::unordered_map<std::string, Value>;

// Whether an item file of `before` is missing from `after`.
bool filesWent(const TreeState& before, const TreeState& after) {
  ByFolder<const ItemList*> now;
  for (std::size_t i = 0; i < after.tree.calendars.size(); ++i) {
    now[after.tree.calendars[i].folder.native()] = after.items[i].get();
  }
  for (std::size_t i = 0; i < before.tree.calendars.size(); ++i) {
    const ItemList& old = *before.items[i];
    const auto found = now.find(before.tree.calendars[i].folder.native());
    if (found == now.end()) {
      if (!old.empty()) return true;
      continue;
    }
    if (found->second == &old) continue;
    for (const ItemEntry& entry : old) {
      if (entryAt(*found->second, entry.path) == nullptr) return true;
    }
  }
  return false;
}

}  // namespace

const ItemList& TreeState::itemsOf(const CalendarFolder& calendar) const {
  for (std::size_t i = 0; i < tree.calendars.size(); ++i) {
    if (&tree.calendars[i] == &calendar) return *items[i];
  }
  for (std::size_t i = 0; i < tree.calendars.size(); ++i) {
    if (tree.calendars[i].folder == calendar.folder) return *items[i];
  }
  static const ItemList none;
  return none;
}

const ItemEntry* TreeState::item(const CalendarFolder& calendar, const fs::path& path) const {
  return entryAt(itemsOf(calendar), path);
}

WatchedTree::WatchedTree(fs::path root) : root_(root), watch_(std::move(root), calendarLevel) {}

WatchedTree::Reading WatchedTree::current() {
  const std::lock_guard lock(refresh_);
  const FolderChanges changes = watch_.drain();
  const bool configChanged = syncedChanged();
  if (state_ && !changes.any() && !configChanged) return {state_, false, false};
  // Accounts come and go, and account metadata changes, only in the top two levels.
  const bool wholeTree = !state_ || changes.everything || configChanged ||
                         std::any_of(changes.folders.begin(), changes.folders.end(), [this](const fs::path& f) {
                           return f == watch_.root() || f.parent_path() == watch_.root();
                         });
  std::shared_ptr<const TreeState> next = reread(changes, wholeTree);
  const bool gone = state_ && filesWent(*state_, *next);
  state_ = std::move(next);
  ++generation_;
  return {state_, true, gone};
}

std::shared_ptr<TreeState> WatchedTree::reread(const FolderChanges& changes, bool wholeTree) {
  auto next = std::make_shared<TreeState>();
  const auto dirty = [&changes](const fs::path& folder) {
    return changes.everything || changes.folders.contains(folder);
  };
  ByFolder<std::shared_ptr<const ItemList>> kept;  // item lists of folders not named
  if (state_) {
    for (std::size_t i = 0; i < state_->tree.calendars.size(); ++i) {
      if (!dirty(state_->tree.calendars[i].folder)) kept[state_->tree.calendars[i].folder.native()] = state_->items[i];
    }
  }
  if (wholeTree) {
    next->tree = readTree(root_, synced_);
  } else {
    next->tree = state_->tree;
    std::vector<CalendarFolder> calendars;
    for (CalendarFolder& c : next->tree.calendars) {
      if (!dirty(c.folder)) {
        calendars.push_back(std::move(c));
        continue;
      }
      // Its metadata files (name, colour, ours) may have changed; its account has not.
      const auto account = std::find_if(next->tree.accounts.begin(), next->tree.accounts.end(),
                                        [&c](const Account& a) { return a.folder == c.folder.parent_path(); });
      if (account == next->tree.accounts.end()) continue;
      if (auto read = readCalendarFolder(*account, c.folder, synced_)) calendars.push_back(std::move(*read));
    }
    next->tree.calendars = std::move(calendars);
  }
  ByFolder<std::shared_ptr<const ItemList>> before;  // every list of the last reading
  if (state_) {
    for (std::size_t i = 0; i < state_->tree.calendars.size(); ++i) {
      before[state_->tree.calendars[i].folder.native()] = state_->items[i];
    }
  }
  // A folder whose every change the watch told by name is mended from its last list.
  const auto namesOf = [&](const fs::path& folder) -> const std::set<std::string>* {
    const auto named = changes.names.find(folder);
    return !changes.everything && named != changes.names.end() && before.contains(folder.native()) ? &named->second
                                                                                                  : nullptr;
  };
  std::vector<fs::path> unlisted;  // the folders whose lists are read again, in tree order
  for (const CalendarFolder& c : next->tree.calendars) {
    if (!kept.contains(c.folder.native()) && namesOf(c.folder) == nullptr) unlisted.push_back(c.folder);
  }
  std::vector<ItemList> lists = listItems(unlisted);
  std::size_t nextList = 0;
  for (const CalendarFolder& c : next->tree.calendars) {
    if (const auto reuse = kept.find(c.folder.native()); reuse != kept.end()) {
      next->items.push_back(reuse->second);
      continue;
    }
    const std::set<std::string>* names = namesOf(c.folder);
    ItemList listed = names != nullptr ? updatedList(*before.at(c.folder.native()), c.folder, *names) : std::move(lists[nextList++]);
    // A folder listed again as it was keeps its list, and so what was parsed from it.
    const auto old = before.find(c.folder.native());
    if (old != before.end() && *old->second == listed) {
      next->items.push_back(old->second);
    } else {
      next->items.push_back(std::make_shared<const ItemList>(std::move(listed)));
    }
  }
  return next;
}

bool WatchedTree::syncedChanged() {
  const fs::path config = vdirsyncer::configPath();
  std::optional<FileStamp> stamp = FileStamp::of(config, config.string());
  if (configRead_ && stamp == configStamp_) return false;
  configRead_ = true;
  configStamp_ = std::move(stamp);
  synced_ = vdirsyncer::readSyncedFolders(config);
  return true;
}

std::uint64_t WatchedTree::generation() {
  if (!watch_.watching()) return ++generation_;
  current();
  return generation_.load();
}

}  // namespace mirl::calendar_tree
