#include "platform/linux/calendar_store/vdir_event_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "bridge/json.h"
#include "bridge/usable_cores.h"
#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/leftover_sweep.h"
#include "platform/linux/file_io/private_folders.h"
#include "platform/linux/file_io/scan_helpers.h"
#include "platform/linux/calendar_store/ical_values.h"

namespace mirl {
namespace fs = std::filesystem;
using namespace calendar_tree;

namespace {

Json calendarMeta(const Calendar& c) {
  return Json{{"id", c.id},
              {"entity", entityWord(c.entity)},
              {"type", calendarTypeWord(c.type)},
              {"writable", c.writable},
              {"immutable", c.immutable},
              {"subscribed", c.subscribed}};
}

Calendar newCalendar(std::string title, EntityType entity, std::optional<Rgb> color) {
  Calendar made;
  made.id = newIdentifier();
  made.title = std::move(title);
  made.entity = entity;
  made.color = color;
  return made;
}

// Writes a complete calendar folder at `folder`, which must not exist yet.
void writeCalendarFolder(const fs::path& folder, const Calendar& c) {
  makePrivateFolder(folder);
  replaceFileAtomically(folder / displayNameFile, c.title);
  if (c.color) replaceFileAtomically(folder / colorFile, colorFileText(*c.color));
  replaceFileAtomically(folder / calendarFile, calendarMeta(c).dump(2) + "\n");
}

// Renames a finished folder into place; fails if the name is taken.
void publish(const fs::path& staging, const fs::path& target) {
  if (::rename(staging.c_str(), target.c_str()) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot move " + staging.string() +
                                                                " to " + target.string());
  }
  syncFolder(target.parent_path());
}

// A new Mac: one local account with a calendar and a reminder list, the defaults on them.
void seed(const fs::path& root) {
  makePrivateFolders(root.parent_path());
  const fs::path staging = root.parent_path() / (std::string(seedStagingPrefix) + newIdentifier());
  try {
    makePrivateFolder(staging);
    const std::string accountId = newIdentifier();
    const fs::path account = staging / accountId;
    makePrivateFolder(account);
    const Json accountMeta{{"id", accountId}, {"title", "On My Mac"}, {"type", "local"}};
    replaceFileAtomically(account / accountFile, accountMeta.dump(2) + "\n");
    const Calendar events = newCalendar("Calendar", EntityType::event, parseColorFile("#1BADF8"));
    const Calendar reminders =
        newCalendar("Reminders", EntityType::reminder, parseColorFile("#FF9500"));
    writeCalendarFolder(account / events.id, events);
    writeCalendarFolder(account / reminders.id, reminders);
    const auto entry = [&accountId](const Calendar& c) {
      return Json{{"id", c.id}, {"account_folder", accountId}, {"calendar_folder", c.id}};
    };
    const Json defaults{{"event", entry(events)}, {"reminder", entry(reminders)}};
    replaceFileAtomically(staging / defaultsFile, defaults.dump(2) + "\n");
    publish(staging, root);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);  // another process may have made the root meanwhile
    std::error_code exists;
    if (!fs::is_directory(root, exists)) throw;
  }
}

// `name` is `prefix` followed by an identifier this program made.
bool namedWith(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && event_items::uuidShaped(std::string(name.substr(prefix.size())));
}

// The trash folders directly in `folder`. A removed linked calendar leaves its link there, which
// goes as a link: what it points to is never cleared.
std::vector<fs::path> trashIn(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (namedWith(it->path().filename().string(), trashPrefix) &&
        (it->is_symlink(kind) || it->is_directory(kind))) {
      found.push_back(it->path());
    }
  }
  return found;
}

// What writes cut short by a crash leave: temporary files of replacements, staging folders of
// new calendars (and of the first tree), and trash folders of removals. Only this program's
// own names are matched; staging folders and temporary files are left while they are recent,
// since another running helper may still be writing them. Linked account and calendar folders
// are swept where they point, where writes through them put their temporary files.
void sweepTree(const fs::path& root) {
  sweepLeftovers(root.parent_path(), [](std::string_view name, bool isFolder) {
    return isFolder && namedWith(name, seedStagingPrefix);
  });
  sweepReplacementTemporaries(root);
  std::vector<fs::path> calendars;  // swept on several threads: each lists all its item files
  std::error_code error;
  for (fs::directory_iterator account(root, error), end; !error && account != end; account.increment(error)) {
    std::error_code kind;
    if (account->path().filename().string().starts_with(".") || !account->is_directory(kind)) continue;
    // A removed calendar is gone for readers already, so its trash goes whatever its age.
    for (const fs::path& trash : trashIn(account->path())) {
      std::error_code ignored;
      fs::remove_all(trash, ignored);
    }
    sweepLeftovers(account->path(), [](std::string_view name, bool isFolder) {
      return isFolder ? namedWith(name, stagingPrefix) : isReplacementTemporary(name);
    });
    std::error_code inner;
    for (fs::directory_iterator c(account->path(), inner), stop; !inner && c != stop; c.increment(inner)) {
      if (!c->path().filename().string().starts_with(".") && c->is_directory(kind)) calendars.push_back(c->path());
    }
  }
  scanInParallel(calendars.size(), std::min<std::size_t>(calendars.size(), usableCores()),
                 [&calendars](std::size_t i, std::size_t) { sweepReplacementTemporaries(calendars[i]); });
}

std::string accountRefusal(const Account& account, EntityType entity) {
  if (account.source.type == SourceType::subscribed || account.source.type == SourceType::birthdays) {
    return "The account \"" + account.source.title + "\" does not allow " +
           (entity == EntityType::event ? "calendars" : "reminder lists") + " to be added";
  }
  const bool takes = entity == EntityType::event ? account.takesEvents : account.takesReminders;
  if (takes) return {};
  return entity == EntityType::event ? "This account does not support event calendars"
                                     : "This account does not support reminder lists";
}

}  // namespace

VdirEventStore::VdirEventStore(fs::path root) : root_(std::move(root)) {
  ical::prepareBuiltinZones();
  prepare();
  tree_ = std::make_unique<WatchedTree>(root_);
}

std::shared_ptr<const TreeState> VdirEventStore::fresh() {
  WatchedTree::Reading reading = tree_->current();
  if (reading.changed) digests_.retainOnly(*reading.state);
  if (reading.filesGone) {
    std::unordered_set<std::string> present;
    for (const auto& items : reading.state->items) {
      for (const ItemEntry& entry : *items) present.insert(entry.path.string());
    }
    items_.retainOnly(present);
    reminderCache_.retainOnly(present);
  }
  return std::move(reading.state);
}

std::uint64_t VdirEventStore::generation() { return tree_->generation(); }

void VdirEventStore::prepare() {
  std::error_code error;
  if (!fs::exists(root_, error)) {
    try {
      seed(root_);
    } catch (const std::exception&) {
      // An unwritable data root leaves an empty store; changes then report why they fail.
    }
  }
  sweepTree(root_);
}

std::vector<Source> VdirEventStore::sources() {
  const std::shared_ptr<const TreeState> state = fresh();
  std::vector<Source> found;
  for (const Account& account : state->tree.accounts) found.push_back(account.source);
  return found;
}

std::vector<Calendar> VdirEventStore::calendars(EntityType entity) {
  std::vector<Calendar> found;
  const std::shared_ptr<const TreeState> state = fresh();
  for (const CalendarFolder& entry : state->tree.calendars) {
    if (entry.calendar.entity == entity) found.push_back(entry.calendar);
  }
  return found;
}

std::optional<Calendar> VdirEventStore::defaultCalendar(EntityType entity) {
  const auto recorded = recordedDefault(root_, entity);
  if (!recorded) return std::nullopt;
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  // Two folders may hold one id (a calendar copied whole): the hint says which is meant, but only
  // if that folder still holds that id.
  if (plainFolderName(recorded->accountFolder) && plainFolderName(recorded->calendarFolder)) {
    const fs::path hintedFolder = root_ / recorded->accountFolder / recorded->calendarFolder;
    for (const CalendarFolder& c : tree.calendars) {
      if (c.folder != hintedFolder || c.calendar.id != recorded->id) continue;
      if (c.calendar.entity != entity) return std::nullopt;
      return c.calendar;
    }
  }
  const CalendarFolder* entry = tree.calendar(recorded->id);
  if (entry == nullptr || entry->calendar.entity != entity) return std::nullopt;
  return entry->calendar;
}

Calendar VdirEventStore::createCalendar(const CalendarDraft& draft) {
  const TreeChange changing(*tree_);
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const Account* account = tree.account(draft.sourceId);
  if (account == nullptr) throw StoreRefusal("The account no longer exists");
  if (const std::string refusal = accountRefusal(*account, draft.entity); !refusal.empty()) {
    throw StoreRefusal(refusal);
  }
  Calendar made = newCalendar(draft.title, draft.entity, draft.color);
  made.source = account->source;
  switch (account->source.type) {
    case SourceType::exchange: made.type = CalendarType::exchange; break;
    case SourceType::caldav:
    case SourceType::mobileme: made.type = CalendarType::caldav; break;
    default: break;
  }
  const fs::path staging = account->folder / (std::string(stagingPrefix) + made.id);
  try {
    writeCalendarFolder(staging, made);
    publish(staging, account->folder / made.id);
  } catch (const std::exception& failure) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    throw StoreRefusal(std::string("The calendar could not be written: ") + failure.what());
  }
  return made;
}

Calendar VdirEventStore::updateCalendar(const std::string& id, const CalendarChange& change) {
  const TreeChange changing(*tree_);
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const CalendarFolder* entry = tree.calendar(id);
  if (entry == nullptr) throw StoreRefusal("The calendar no longer exists");
  if (entry->calendar.immutable || entry->calendar.subscribed) {
    throw StoreRefusal("This calendar cannot be modified");
  }
  if (!entry->calendar.writable) throw StoreRefusal("The calendar is read-only");
  Calendar changed = entry->calendar;
  try {
    if (change.title) {
      replaceFileAtomically(entry->folder / displayNameFile, *change.title);
      changed.title = *change.title;
    }
    if (change.color) {
      replaceFileAtomically(entry->folder / colorFile, colorFileText(*change.color));
      changed.color = change.color;
    }
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The change could not be written: ") + failure.what());
  }
  return changed;
}

void VdirEventStore::removeCalendar(const std::string& id) {
  const TreeChange changing(*tree_);
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const CalendarFolder* entry = tree.calendar(id);
  if (entry == nullptr) throw StoreRefusal("The calendar no longer exists");
  if (entry->calendar.immutable) throw StoreRefusal("This calendar cannot be deleted");
  const fs::path account = entry->folder.parent_path();
  const fs::path trash = account / (std::string(trashPrefix) + newIdentifier());
  // One rename takes the whole calendar away; clearing the trash afterwards may be cut short
  // without leaving half a calendar behind. A calendar folder linked in from elsewhere leaves
  // with its link, and what the link points to stays as it is: that data is not the tree's.
  if (::rename(entry->folder.c_str(), trash.c_str()) != 0) {
    throw StoreRefusal("The calendar could not be removed: " +
                       std::error_code(errno, std::generic_category()).message());
  }
  syncFolder(account);
  std::error_code ignored;
  fs::remove_all(trash, ignored);
}

void VdirEventStore::reset() {
  prepare();
  tree_->changed();
}

}  // namespace mirl
