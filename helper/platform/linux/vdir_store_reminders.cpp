// The reminder half of the vdir store: one VTODO per item file in reminder-list folders.
#include <algorithm>
#include <thread>

#include "platform/linux/calendar_tree.h"
#include "platform/linux/event_items.h"
#include "platform/linux/file_replace.h"
#include "platform/linux/reminder_component.h"
#include "platform/linux/vdir_event_store.h"

namespace mirl {
namespace fs = std::filesystem;
using namespace calendar_tree;

namespace {

constexpr const char* productId = "-//Mirl//Device Actions//ZH";

// One parsed reminder file: the VCALENDAR and the VTODO in it (the one without RECURRENCE-ID).
struct TodoFile {
  fs::path path;
  ical::ComponentPtr root;
  // Points into the tree that root owns, so it is valid just as long as root is and must not be
  // freed on its own.
  icalcomponent* todo = nullptr;
  ical::ItemContext context;
};

ical::ItemContext contextFor(const CalendarFolder& list, const fs::path& file) {
  return {event_items::itemIdFor(list.calendar.id, file), list.calendar.id, {}};
}

ical::ComponentPtr emptyCalendar() {
  ical::ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(root.get(), icalproperty_new_prodid(productId));
  return root;
}

// A recurring reminder can have several VTODOs, where those with a RECURRENCE-ID describe single
// occurrences. The first one without it wins; if all have it, the first of them is used, and null
// means there is no VTODO.
icalcomponent* firstTodo(icalcomponent* root) {
  icalcomponent* fallback = nullptr;
  for (icalcomponent* t = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); t != nullptr;
       t = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT)) {
    if (icalcomponent_get_first_property(t, ICAL_RECURRENCEID_PROPERTY) == nullptr) return t;
    if (fallback == nullptr) fallback = t;
  }
  return fallback;
}

// Absent when the file cannot be read, is not iCalendar or holds no VTODO.
std::optional<TodoFile> readTodo(const fs::path& path, ical::ItemContext context) {
  const auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  ical::ComponentPtr parsed = ical::parse(*bytes);
  if (!parsed) return std::nullopt;
  // A file may hold a bare VTODO without a calendar around it. It is wrapped here so that later
  // code can count on a VCALENDAR root; release() hands the component over to that new root.
  if (icalcomponent_isa(parsed.get()) == ICAL_VTODO_COMPONENT) {
    ical::ComponentPtr root = emptyCalendar();
    icalcomponent_add_component(root.get(), parsed.release());
    parsed = std::move(root);
  }
  if (icalcomponent_isa(parsed.get()) != ICAL_VCALENDAR_COMPONENT) return std::nullopt;
  icalcomponent* todo = firstTodo(parsed.get());
  if (todo == nullptr) return std::nullopt;
  return TodoFile{path, std::move(parsed), todo, std::move(context)};
}

bool wanted(const Reminder& r, ReminderStatus status) {
  switch (status) {
    case ReminderStatus::incomplete: return !r.completed;
    case ReminderStatus::completed: return r.completed;
    case ReminderStatus::all: return true;
  }
  return true;
}

using FileList = std::vector<std::pair<const CalendarFolder*, fs::path>>;

// The files parsed on several threads; the result keeps the files' order.
std::vector<Reminder> collect(const FileList& files, ReminderStatus status) {
  // hardware_concurrency may return 0 when the count is unknown; the outer max keeps the upper
  // bound of the clamp below at 1 or more.
  const unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  // One thread for every 256 files, within 1 and cores: 200 files give 0, raised to 1; 1000 give
  // 3; 10000 give 39, cut to cores, which is at most 8.
  const std::size_t threads = std::clamp<std::size_t>(files.size() / 256, 1, cores);
  // One slot for each file. Threads write to different slots, so no lock is needed, and the slot's
  // index preserves the order. Unreadable and unwanted files leave theirs empty.
  std::vector<std::optional<Reminder>> found(files.size());
  const auto work = [&](std::size_t part) {
    // Each worker has its own instance, so this state is not shared between threads.
    ical::LocalMidnights midnights;
    // Workers take files in strides: with 3 threads, part 1 reads files 1, 4, 7 and so on. This
    // spreads a folder's files over the threads.
    for (std::size_t i = part; i < files.size(); i += threads) {
      const auto& [list, file] = files[i];
      if (const auto item = readTodo(file, contextFor(*list, file))) {
        Reminder r = ical::reminderFrom(item->todo, item->context, &midnights);
        if (wanted(r, status)) found[i] = std::move(r);
      }
    }
  };
  {
    // The jthreads join when this block ends, so every slot is final before the loop below reads
    // them. The calling thread does part 0 itself.
    std::vector<std::jthread> pool;
    for (std::size_t part = 1; part < threads; ++part) pool.emplace_back(work, part);
    work(0);
  }
  std::vector<Reminder> all;
  for (auto& r : found) {
    if (r) all.push_back(std::move(*r));
  }
  return all;
}

struct Located {
  const CalendarFolder* list = nullptr;
  fs::path file;
};

// Looks in two passes. The first tries the identifier as a file name, which avoids listing
// folders; the second lists the reminder folders and compares the identifier derived for each
// file. The result points into `tree`, which must outlive it.
std::optional<Located> locate(const Snapshot& tree, const std::string& itemId) {
  if (itemId.empty()) return std::nullopt;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder || !event_items::uuidShaped(itemId)) continue;
    const fs::path named = c.folder / (itemId + itemExtension);
    std::error_code error;
    if (fs::is_regular_file(named, error)) return Located{&c, named};
  }
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder) continue;
    for (const fs::path& file : event_items::itemFiles(c.folder)) {
      if (event_items::itemIdFor(c.calendar.id, file) == itemId) return Located{&c, file};
    }
  }
  return std::nullopt;
}

// Throws StoreRefusal unless the id names a reminder list that can be written. The reference
// belongs to `tree`.
const CalendarFolder& writableList(const Snapshot& tree, const std::string& id) {
  const CalendarFolder* c = tree.calendar(id);
  if (c == nullptr || c->calendar.entity != EntityType::reminder) throw StoreRefusal("The list no longer exists");
  if (!c->calendar.writable) throw StoreRefusal("The list is read-only");
  return *c;
}

// Failures of serializing and of replacing the file both reach the caller as a StoreRefusal.
void writeFile(const TodoFile& item) {
  try {
    replaceFileAtomically(item.path, ical::text(item.root.get()));
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The reminder could not be written: ") + failure.what());
  }
}

void removeFile(const fs::path& file) {
  std::error_code error;
  // remove returns false without an error when the file is already gone, and that counts as
  // removed.
  if (!fs::remove(file, error) && error) throw StoreRefusal("The reminder could not be removed: " + error.message());
  syncFolder(file.parent_path());
}

// Builds the new item in memory alone; nothing is on disk until writeFile. The caller still has to
// fill in the reminder's own fields.
TodoFile newTodoFile(const Reminder& r, const CalendarFolder& list) {
  const std::string itemId = newIdentifier();
  const fs::path path = list.folder / (itemId + itemExtension);
  ical::ComponentPtr root = emptyCalendar();
  icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
  icalcomponent_add_component(root.get(), todo);
  // The UID keeps an external identifier the reminder brings along, but the file is named after
  // the fresh identifier either way.
  const std::string uid = r.externalId.empty() ? itemId : r.externalId;
  icalcomponent_add_property(todo, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  icalcomponent_add_property(
      todo, icalproperty_new_created(ical::timeIn(now(), ical::TimeForm{false, nullptr, true, {}})));
  return TodoFile{path, std::move(root), todo, contextFor(list, path)};
}

}  // namespace

std::vector<Reminder> VdirEventStore::reminders(ReminderStatus status,
                                                const std::optional<std::vector<std::string>>& calendarIds) {
  const Snapshot tree = readTree(root_);
  FileList files;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::reminder) continue;
    // Absent calendarIds means all reminder lists, while an empty vector matches none.
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), c.calendar.id) == calendarIds->end()) {
      continue;
    }
    // The stored pointers refer to `tree`, so it has to live until collect returns.
    for (fs::path& file : event_items::itemFiles(c.folder)) files.emplace_back(&c, std::move(file));
  }
  return collect(files, status);
}

std::optional<Reminder> VdirEventStore::reminderWithItemId(const std::string& itemId) {
  const Snapshot tree = readTree(root_);
  const auto at = locate(tree, itemId);
  if (!at) return std::nullopt;
  const auto item = readTodo(at->file, contextFor(*at->list, at->file));
  if (!item) return std::nullopt;
  return ical::reminderFrom(item->todo, item->context);
}

Reminder VdirEventStore::saveReminder(const Reminder& reminder) {
  // Taken before the tree is read, so that no other writer holding this lock can move or remove
  // the item between finding and writing it.
  const std::lock_guard lock(itemWrites_);
  const Snapshot tree = readTree(root_);
  // An empty itemId means a new reminder; otherwise an existing file is changed.
  if (reminder.itemId.empty()) {
    TodoFile item = newTodoFile(reminder, writableList(tree, reminder.calendarId));
    ical::writeReminder(item.todo, item.root.get(), reminder);
    ical::touch(item.todo);
    writeFile(item);
    return ical::reminderFrom(item.todo, item.context);
  }
  const auto at = locate(tree, reminder.itemId);
  if (!at) throw StoreRefusal("The reminder no longer exists");
  // The list the item is in must be writable too, since a move removes the file from it. An empty
  // calendarId leaves the reminder where it is.
  const CalendarFolder& from = writableList(tree, at->list->calendar.id);
  const CalendarFolder& to = writableList(tree, reminder.calendarId.empty() ? from.calendar.id : reminder.calendarId);
  auto item = readTodo(at->file, contextFor(from, at->file));
  if (!item) throw StoreRefusal("The reminder's file can no longer be read");
  // The parsed file is edited rather than rebuilt, so components and properties that these calls
  // leave alone are written back.
  ical::writeReminder(item->todo, item->root.get(), reminder);
  ical::touch(item->todo);
  if (to.folder == from.folder) {
    writeFile(*item);
    return ical::reminderFrom(item->todo, item->context);
  }
  // Moved: the file keeps its name, and so its item identifier.
  const fs::path old = item->path;
  item->path = to.folder / old.filename();
  std::error_code error;
  if (fs::exists(item->path, error)) throw StoreRefusal("The list already holds an item file of that name");
  item->context.calendarId = to.calendar.id;
  // The new file is written before the old one is removed: a failure in between leaves two copies
  // rather than none.
  writeFile(*item);
  removeFile(old);
  return ical::reminderFrom(item->todo, item->context);
}

void VdirEventStore::removeReminder(const Reminder& reminder) {
  const std::lock_guard lock(itemWrites_);
  const Snapshot tree = readTree(root_);
  const auto at = locate(tree, reminder.itemId);
  if (!at) throw StoreRefusal("The reminder no longer exists");
  // Called for its checks alone: it throws when the list is read-only.
  writableList(tree, at->list->calendar.id);
  removeFile(at->file);
}

}  // namespace mirl
