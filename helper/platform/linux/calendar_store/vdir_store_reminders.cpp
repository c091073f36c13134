// The reminder half of the vdir store: one VTODO per item file in reminder-list folders.
#include <algorithm>
#include <unordered_set>

#include "bridge/usable_cores.h"
#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/changed_fields.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/item_file_turns.h"
#include "platform/linux/file_io/checked_files.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/scan_helpers.h"
#include "platform/linux/calendar_store/reminder_cache.h"
#include "platform/linux/calendar_store/reminder_component.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace mirl {
namespace fs = std::filesystem;
using namespace calendar_tree;

namespace {

using ical::TodoFile;
using ical::readTodo;

ical::ItemContext contextFor(const CalendarFolder& list, const fs::path& file) {
  return {event_items::itemIdFor(list.calendar.id, file), list.calendar.id, {}};
}

// An item file of a list, with its stamp as taken when its folder was last looked at (absent:
// the file is looked at when it is read).
struct ListedFile {
  const CalendarFolder* list = nullptr;
  fs::path file;
  std::optional<FileStamp> stamp;
};
using FileList = std::vector<ListedFile>;

std::size_t threadsFor(std::size_t items, std::size_t perThread) {
  return scanThreadsFor(items, perThread, std::min<std::size_t>(8, usableCores()));
}

// The item files of the lists, in store order, as the kept reading of the tree lists them: a
// file of a folder no change was reported for is not looked at again.
FileList listFiles(const TreeState& state, const std::vector<const CalendarFolder*>& lists) {
  FileList files;
  for (const CalendarFolder* list : lists) {
    for (const calendar_tree::ItemEntry& entry : state.itemsOf(*list)) {
      if (const auto stamp = entry.stampNow()) files.push_back({list, entry.path, *stamp});
    }
  }
  return files;
}

std::vector<ical::FileReminder> remindersIn(const ListedFile& at, ical::ReminderCache& cache,
                                            ical::LocalMidnights& midnights) {
  const ical::ItemContext context = contextFor(*at.list, at.file);
  return at.stamp ? cache.remindersOf(at.file, *at.stamp, context, midnights)
                  : cache.remindersOf(at.file, context, midnights);
}

// The files read on several threads (parsed when they changed); the result keeps their order.
std::vector<Reminder> collect(const FileList& files, ReminderStatus status, ical::ReminderCache& cache) {
  const std::size_t threads = threadsFor(files.size(), 256);
  std::vector<ical::LocalMidnights> midnights(threads);
  std::vector<std::vector<ical::FileReminder>> found(files.size());
  scanInParallel(files.size(), threads, [&](std::size_t i, std::size_t part) {
    found[i] = remindersIn(files[i], cache, midnights[part]);
  });
  std::vector<Reminder> all;
  all.reserve(files.size());
  for (auto& inFile : found) {
    for (ical::FileReminder& r : inFile) {
      if (hasStatus(r.reminder, status)) all.push_back(std::move(r.reminder));
    }
  }
  return all;
}

// A reminder found in the tree: its file and which of the file's items it is.
struct Located {
  const CalendarFolder* list = nullptr;
  fs::path file;
  std::optional<event_items::ItemKey> key = std::nullopt;  // absent for the file's first item
  std::string itemId = {};                                 // set for an item other than the first
};

ical::ItemContext contextOf(const Located& at) {
  ical::ItemContext context = contextFor(*at.list, at.file);
  if (at.key) context.itemId = at.itemId;
  return context;
}

// Two lists can hold a file of the same name (a sync tool names the copies of one item alike):
// then the one in `preferredList` is meant, when it has one. The first item of a file is known
// by the file's name; the others only by what the file holds, which the cache gives.
std::optional<Located> locate(const Snapshot& tree, const std::string& itemId, ical::ReminderCache& cache,
                              const std::string& preferredList = {}) {
  if (itemId.empty()) return std::nullopt;
  std::optional<Located> first;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder || !event_items::uuidShaped(itemId)) continue;
    const fs::path named = c.folder / (itemId + itemExtension);
    std::error_code error;
    if (!fs::is_regular_file(named, error)) continue;
    if (preferredList.empty() || c.calendar.id == preferredList) return Located{&c, named};
    if (!first) first = Located{&c, named};
  }
  if (first) return first;
  FileList files;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder) continue;
    for (fs::path& file : event_items::itemFiles(c.folder)) {
      if (event_items::itemIdFor(c.calendar.id, file) == itemId) return Located{&c, file};
      files.push_back({&c, std::move(file), std::nullopt});
    }
  }
  ical::LocalMidnights midnights;
  for (const ListedFile& at : files) {
    const std::vector<ical::FileReminder> inFile = remindersIn(at, cache, midnights);
    for (std::size_t i = 0; i < inFile.size(); ++i) {
      if (event_items::answersTo(itemId, i, inFile[i].reminder.itemId, at.list->calendar.id, at.file, inFile[i].key)) {
        return Located{at.list, at.file, inFile[i].key, itemId};
      }
    }
  }
  return std::nullopt;
}

const CalendarFolder& writableList(const Snapshot& tree, const std::string& id) {
  const CalendarFolder* c = tree.calendar(id);
  if (c == nullptr || c->calendar.entity != EntityType::reminder) throw StoreRefusal("The list no longer exists");
  if (!c->calendar.writable) throw StoreRefusal("The list is read-only");
  return *c;
}

void writeText(CheckedFiles& files, const fs::path& file, const std::string& text) {
  try {
    files.write(file, text);
  } catch (const FileMovedOn&) {
    throw;
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The reminder could not be written: ") + failure.what());
  }
}

void writeFile(CheckedFiles& files, TodoFile& item) { writeText(files, item.path, item.text()); }


// A file of several items is changed line by line only: one whose lines cannot be matched to
// what libical reads is refused rather than rewritten with the others in it.
void refuseSharedFile(const TodoFile& item) {
  if (!item.lines && ical::holdsSeveralItems(item.root.get())) {
    throw StoreRefusal("The reminder's file holds other items too, which the change would take with it");
  }
}

bool sharesItsFile(const TodoFile& item) { return ical::holdsOtherItems(item.root.get(), item.components()); }

// A reminder of a file of several items moves alone: its components and the zones they name
// go to a file of its own at `target`, and leave the old file.
void moveOutOfSharedFile(CheckedFiles& files, TodoFile& item, const fs::path& target) {
  const char* uid = icalcomponent_get_uid(item.todo);
  const auto texts = uid != nullptr && *uid != '\0'
                         ? ical::splitItemOut(item.text(), item.root.get(), item.todo)
                         : ical::splitComponentsOut(item.text(), item.root.get(), item.components(),
                                                    [&item] { return item.text(); });
  if (!texts) throw StoreRefusal("The reminder's file can no longer be read");
  ical::writeSplit(*texts, target, item.path,
                   [&files](const fs::path& file, const std::string& text) { writeText(files, file, text); });
}

TodoFile newTodoFile(const Reminder& r, const CalendarFolder& list) {
  const std::string itemId = newIdentifier();
  const fs::path path = list.folder / (itemId + itemExtension);
  ical::ComponentPtr root = ical::emptyTodoCalendar();
  icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
  icalcomponent_add_component(root.get(), todo);
  const std::string uid = r.externalId.empty() ? itemId : r.externalId;
  icalcomponent_add_property(todo, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  icalcomponent_add_property(
      todo, icalproperty_new_created(ical::timeIn(now(), ical::TimeForm{false, nullptr, true, {}})));
  return TodoFile{path, std::move(root), todo, contextFor(list, path), std::nullopt};
}

}  // namespace

std::vector<Reminder> VdirEventStore::reminders(ReminderStatus status,
                                                const std::optional<std::vector<std::string>>& calendarIds) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  std::vector<const CalendarFolder*> lists;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder) continue;
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), c.calendar.id) == calendarIds->end()) {
      continue;
    }
    lists.push_back(&c);
  }
  const FileList files = listFiles(*state, lists);
  // Files gone from the whole tree are forgotten (only a full listing can tell).
  if (!calendarIds && reminderCache_.size() > files.size()) {
    std::unordered_set<std::string> present;
    for (const ListedFile& entry : files) present.insert(entry.file.string());
    reminderCache_.retainOnly(present);
  }
  return collect(files, status, reminderCache_);
}

std::optional<Reminder> VdirEventStore::reminderWithItemId(const std::string& itemId) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const auto at = locate(tree, itemId, reminderCache_);
  if (!at) return std::nullopt;
  const auto item = readTodo(at->file, contextOf(*at), at->key);
  if (!item) return std::nullopt;
  return ical::reminderFrom(item->todo, item->context);
}

Reminder VdirEventStore::saveReminder(const Reminder& reminder) {
  const std::lock_guard lock(itemWrites_);
  const TreeChange changing(*tree_);
  return inTurn(writeLock_, "The reminder's file kept changing while it was being saved",
                [&](CheckedFiles& files) { return saveReminderOnce(files, reminder); });
}

Reminder VdirEventStore::saveReminderOnce(CheckedFiles& files, const Reminder& changedOne) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  if (changedOne.itemId.empty()) {
    TodoFile item = newTodoFile(changedOne, writableList(tree, changedOne.calendarId));
    ical::writeReminder(item.todo, item.root.get(), changedOne);
    ical::touch(item.todo);
    writeFile(files, item);
    return ical::reminderFrom(item.todo, item.context);
  }
  const auto at = locate(tree, changedOne.itemId, reminderCache_, changedOne.calendarId);
  if (!at) throw ItemGone("The reminder no longer exists");
  const CalendarFolder& from = writableList(tree, at->list->calendar.id);
  if (!files.read(at->file)) throw ItemGone("The reminder no longer exists");
  auto item = ical::readTodoToChange(at->file, contextOf(*at), at->key);
  std::error_code missing;
  if (!item && !fs::exists(at->file, missing)) throw ItemGone("The reminder no longer exists");  // deleted meanwhile
  if (!item) throw StoreRefusal("The reminder's file can no longer be read");
  refuseSharedFile(*item);
  // The change as made to the file as it is now, which may not be the version the caller read.
  const Reminder reminder = changedOne.asRead
                                ? ical::reminderWithChangesOf(changedOne, *changedOne.asRead,
                                                              ical::reminderFrom(item->todo, item->context))
                                : changedOne;
  const CalendarFolder& to = writableList(tree, reminder.calendarId.empty() ? from.calendar.id : reminder.calendarId);
  ical::writeReminder(item->todo, item->root.get(), reminder);
  ical::touch(item->todo);
  if (to.folder == from.folder) {
    writeFile(files, *item);
    return ical::reminderFrom(item->todo, item->context);
  }
  // Moved: the file's first item keeps the file's name, and so the identifier this program gave
  // it (one derived for another program's file name follows the list); another item of the
  // file leaves under a name of its own.
  const fs::path old = item->path;
  const fs::path target = item->key ? to.folder / (newIdentifier() + itemExtension) : to.folder / old.filename();
  std::error_code error;
  if (fs::exists(target, error)) throw StoreRefusal("The list already holds an item file of that name");
  if (sharesItsFile(*item)) {
    moveOutOfSharedFile(files, *item, target);
    // What moved is the first item of its new file.
    const auto written = readTodo(target, contextFor(to, target));
    if (!written) throw StoreRefusal("The moved reminder can no longer be read");
    return ical::reminderFrom(written->todo, written->context);
  }
  writeText(files, target, item->text());
  try {
    removeItemFile(files, old, "reminder");
  } catch (...) {
    // The reminder stays where it was: its copy in the new place goes again.
    std::error_code ignored;
    fs::remove(target, ignored);
    throw;
  }
  item->path = target;
  item->context = contextFor(to, item->path);
  return ical::reminderFrom(item->todo, item->context);
}

void VdirEventStore::removeReminder(const Reminder& reminder) {
  const std::lock_guard lock(itemWrites_);
  const TreeChange changing(*tree_);
  // A removal that meets a newer version of the reminder still removes it.
  inTurn(writeLock_, "The reminder's file kept changing while it was being removed", [&](CheckedFiles& files) {
    removeReminderOnce(files, reminder);
    return 0;
  });
}

void VdirEventStore::removeReminderOnce(CheckedFiles& files, const Reminder& reminder) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const auto at = locate(tree, reminder.itemId, reminderCache_, reminder.calendarId);
  if (!at) throw ItemGone("The reminder no longer exists");
  writableList(tree, at->list->calendar.id);
  if (!files.read(at->file)) throw ItemGone("The reminder no longer exists");
  auto item = ical::readTodoToChange(at->file, contextOf(*at), at->key);
  // An item other than the file's first that is no longer in it leaves the file as it is.
  if (!item && at->key) throw ItemGone("The reminder no longer exists");
  if (item) refuseSharedFile(*item);
  if (item && sharesItsFile(*item)) {
    // Only the reminder's own components leave a file that holds other items too.
    for (icalcomponent* c : item->components()) {
      icalcomponent_remove_component(item->root.get(), c);
      icalcomponent_free(c);
    }
    item->todo = nullptr;
    writeFile(files, *item);
    return;
  }
  removeItemFile(files, at->file, "reminder");
}

}  // namespace mirl
