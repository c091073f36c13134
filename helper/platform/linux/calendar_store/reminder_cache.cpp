#include "platform/linux/calendar_store/reminder_cache.h"

#include "platform/linux/calendar_store/item_text.h"

namespace mirl::ical {
namespace {

constexpr const char* productId = "-//Mirl//Device Actions//ZH";

icalcomponent* firstTodo(icalcomponent* root) {
  icalcomponent* fallback = nullptr;
  for (icalcomponent* t = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); t != nullptr;
       t = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT)) {
    if (icalcomponent_get_first_property(t, ICAL_RECURRENCEID_PROPERTY) == nullptr) return t;
    if (fallback == nullptr) fallback = t;
  }
  return fallback;
}

// Days and floating times stand for an instant on this machine's clock as it is now.
void onLocalClock(std::optional<DateComponents>& d, LocalMidnights& midnights) {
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

std::optional<TodoFile> parseTodo(const std::string& bytes, const std::filesystem::path& path, ItemContext context) {
  ComponentPtr parsed = parse(bytes);
  if (!parsed) return std::nullopt;
  if (icalcomponent_isa(parsed.get()) == ICAL_VTODO_COMPONENT) {
    ComponentPtr root = emptyTodoCalendar();
    icalcomponent_add_component(root.get(), parsed.release());
    parsed = std::move(root);
  }
  if (icalcomponent_isa(parsed.get()) != ICAL_VCALENDAR_COMPONENT) return std::nullopt;
  icalcomponent* todo = firstTodo(parsed.get());
  if (todo == nullptr) return std::nullopt;
  return TodoFile{path, std::move(parsed), todo, std::move(context), std::nullopt};
}

}  // namespace

std::string TodoFile::text() {
  if (lines) return lines->textOf(root.get());
  removeLineMarks(root.get());
  return ical::text(root.get());
}

std::optional<TodoFile> readTodo(const std::filesystem::path& path, ItemContext context) {
  const auto bytes = readItemText(path);
  if (!bytes) return std::nullopt;
  return parseTodo(*bytes, path, std::move(context));
}

std::optional<TodoFile> readTodoToChange(const std::filesystem::path& path, ItemContext context) {
  const auto bytes = readItemText(path);
  if (!bytes) return std::nullopt;
  auto item = parseTodo(*bytes, path, std::move(context));
  if (item) item->lines = LineBaseline::take(*bytes, item->root.get());
  return item;
}

std::optional<Reminder> ReminderCache::reminderOf(const std::filesystem::path& file, const ItemContext& context,
                                                  LocalMidnights& midnights) {
  const auto stamp = FileStamp::of(file, {});
  if (!stamp) return std::nullopt;
  return reminderOf(file, *stamp, context, midnights);
}

std::optional<Reminder> ReminderCache::reminderOf(const std::filesystem::path& file, const FileStamp& seen,
                                                  const ItemContext& context, LocalMidnights& midnights) {
  FileStamp stamp = seen;
  stamp.context = context.itemId + '\n' + context.calendarId;
  const std::string key = file.string();
  std::optional<std::optional<Reminder>> kept = cache_.find(key, stamp);
  if (!kept) {
    std::optional<Reminder> read;
    if (const auto item = readTodo(file, context)) read = reminderFrom(item->todo, item->context, &midnights);
    cache_.store(key, std::move(stamp), read);
    kept = std::move(read);
  }
  std::optional<Reminder> found = std::move(*kept);
  if (found) {
    onLocalClock(found->due, midnights);
    onLocalClock(found->start, midnights);
  }
  return found;
}

void ReminderCache::retainOnly(const std::unordered_set<std::string>& paths) { cache_.retainOnly(paths); }

}  // namespace mirl::ical
