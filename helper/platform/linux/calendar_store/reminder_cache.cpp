#include "platform/linux/calendar_store/reminder_cache.h"

#include "platform/linux/calendar_store/item_text.h"

namespace mirl::ical {
namespace {

constexpr const char* productId = "-//Mirl//Device Actions//ZH";

using event_items::ItemComponents;
using event_items::ItemKey;

// The item `key` names among `items` (absent: the first); null when there is none.
const ItemComponents* chosen(const std::vector<ItemComponents>& items, const std::optional<ItemKey>& key) {
  for (const ItemComponents& item : items) {
    if (!key || item.key == *key) return &item;
  }
  return nullptr;
}

// A reminder's to-do: the one without RECURRENCE-ID, else its first.
icalcomponent* todoOf(const ItemComponents& item) {
  // front() needs at least one override, so an item without a master must not have an empty list.
  return item.master != nullptr ? item.master : item.overrides.front();
}

// Days and floating times stand for an instant on this machine's clock as it is now.
void onLocalClock(std::optional<DateComponents>& d, LocalMidnights& midnights) {
  // A timed value with a zone name, UTC included, falls through both branches and keeps the
  // instant worked out when the file was parsed.
  if (!d) return;
  if (!d->hasTime) {
    d->instant = midnights.of(d->year, d->month, d->day);
  } else if (d->timeZone.empty()) {
    d->instant = fromLocal({d->year, d->month, d->day, d->hour, d->minute, d->second});
  }
}

}  // namespace

ComponentPtr emptyTodoCalendar() {
  ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(root.get(), icalproperty_new_prodid(productId));
  return root;
}

namespace {

ComponentPtr parseTodoCalendar(const std::string& bytes) {
  ComponentPtr parsed = parse(bytes);
  if (!parsed) return nullptr;
  // A file that is a bare VTODO gets a VCALENDAR around it, so callers can rely on a calendar as
  // root. release() passes ownership of the VTODO to that root.
  if (icalcomponent_isa(parsed.get()) == ICAL_VTODO_COMPONENT) {
    ComponentPtr root = emptyTodoCalendar();
    icalcomponent_add_component(root.get(), parsed.release());
    parsed = std::move(root);
  }
  if (icalcomponent_isa(parsed.get()) != ICAL_VCALENDAR_COMPONENT) return nullptr;
  return parsed;
}

std::optional<TodoFile> parseTodo(const std::string& bytes, const std::filesystem::path& path, ItemContext context,
                                  const std::optional<ItemKey>& key) {
  ComponentPtr parsed = parseTodoCalendar(bytes);
  if (!parsed) return std::nullopt;
  const std::vector<ItemComponents> items = event_items::itemsIn(parsed.get(), ICAL_VTODO_COMPONENT);
  const ItemComponents* item = chosen(items, key);
  if (item == nullptr) return std::nullopt;
  icalcomponent* todo = todoOf(*item);
  return TodoFile{path, std::move(parsed), todo, std::move(context), std::nullopt, key};
}

// Every reminder of the file, each with its identifier.
std::vector<FileReminder> parseReminders(const std::string& bytes, const std::filesystem::path& path,
                                         const ItemContext& context, LocalMidnights& midnights) {
  const ComponentPtr parsed = parseTodoCalendar(bytes);
  if (!parsed) return {};
  std::vector<FileReminder> found;
  ItemContext each = context;
  for (const ItemComponents& item : event_items::itemsIn(parsed.get(), ICAL_VTODO_COMPONENT)) {
    // The file's first reminder carries the identifier the caller gave; later ones get one derived
    // from calendar, path and key.
    each.itemId = found.empty() ? context.itemId : event_items::otherItemIdFor(context.calendarId, path, item.key);
    found.push_back({item.key, reminderFrom(todoOf(item), each, &midnights)});
  }
  return found;
}

}  // namespace

std::string TodoFile::text() {
  if (lines) return lines->textOf(root.get());
  removeLineMarks(root.get());
  return ical::text(root.get());
}

std::vector<icalcomponent*> TodoFile::components() const {
  // Groups the tree anew on each call, so components added or removed since the read are taken
  // into account.
  const std::vector<ItemComponents> items = event_items::itemsIn(root.get(), ICAL_VTODO_COMPONENT);
  const ItemComponents* item = chosen(items, key);
  return item != nullptr ? item->all : std::vector<icalcomponent*>{};
}

std::optional<TodoFile> readTodo(const std::filesystem::path& path, ItemContext context,
                                 const std::optional<ItemKey>& key) {
  const auto bytes = readItemText(path);
  if (!bytes) return std::nullopt;
  return parseTodo(*bytes, path, std::move(context), key);
}

std::optional<TodoFile> readTodoToChange(const std::filesystem::path& path, ItemContext context,
                                         const std::optional<ItemKey>& key) {
  const auto bytes = readItemText(path);
  if (!bytes) return std::nullopt;
  auto item = parseTodo(*bytes, path, std::move(context), key);
  // The baseline must come from the same bytes the tree was parsed from, before anything changes.
  // When it is absent, text() writes the whole tree.
  if (item) item->lines = LineBaseline::take(*bytes, item->root.get());
  return item;
}

std::vector<FileReminder> ReminderCache::remindersOf(const std::filesystem::path& file, const ItemContext& context,
                                                     LocalMidnights& midnights) {
  const auto stamp = FileStamp::of(file, {});
  if (!stamp) return {};
  return remindersOf(file, *stamp, context, midnights);
}

std::vector<FileReminder> ReminderCache::remindersOf(const std::filesystem::path& file, const FileStamp& seen,
                                                     const ItemContext& context, LocalMidnights& midnights) {
  FileStamp stamp = seen;
  // The kept reminders contain both ids, so a change of either has to miss the cache.
  stamp.context = context.itemId + '\n' + context.calendarId;
  const std::string key = file.string();
  std::optional<std::vector<FileReminder>> kept = cache_.find(key, stamp);
  if (!kept) {
    const auto bytes = readItemText(file);
    // An unreadable file is stored as an empty list too, and is not read again until its stamp
    // differs.
    std::vector<FileReminder> read = bytes ? parseReminders(*bytes, file, context, midnights) : std::vector<FileReminder>{};
    cache_.store(key, std::move(stamp), read);
    kept = std::move(read);
  }
  // `kept` is this call's own value, so the instants set here do not reach the cached entry.
  for (FileReminder& found : *kept) {
    onLocalClock(found.reminder.due, midnights);
    onLocalClock(found.reminder.start, midnights);
  }
  return std::move(*kept);
}

void ReminderCache::retainOnly(const std::unordered_set<std::string>& paths) { cache_.retainOnly(paths); }

}  // namespace mirl::ical
