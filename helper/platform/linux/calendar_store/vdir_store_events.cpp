// The event half of the vdir store: window queries over item files, lookups, saving and removal.
#include <algorithm>
#include <unordered_set>
#include <thread>

#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/scan_helpers.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace mirl {
namespace fs = std::filesystem;
using namespace calendar_tree;
using event_items::ItemFile;

namespace {

ical::ItemContext contextFor(const CalendarFolder& calendar, const fs::path& file) {
  return {event_items::itemIdFor(calendar.calendar.id, file), calendar.calendar.id,
          calendar.calendar.source ? calendar.calendar.source->ownerAddress : std::string()};
}

// An item found in the tree: its file and which of the file's items it is.
struct Located {
  CalendarFolder calendar;
  fs::path file;
  std::optional<event_items::ItemKey> key = std::nullopt;  // absent for the file's first item
  std::string itemId = {};                                 // set for an item other than the first
};

ical::ItemContext contextOf(const Located& at) {
  ical::ItemContext context = contextFor(at.calendar, at.file);
  if (at.key) context.itemId = at.itemId;
  return context;
}

bool visible(const fs::path& path) { return !path.filename().string().starts_with("."); }

// A file this program named after the identifier: found by name, reading only its own
// calendar's metadata. Two calendars can hold a file of the same name (a sync tool names the
// copies of one event alike): then the one in `preferredCalendar` is meant, when it has one.
std::optional<Located> locateByName(const fs::path& root, const std::string& itemId,
                                    const std::string& preferredCalendar) {
  std::optional<Located> first;
  std::error_code error;
  for (fs::directory_iterator account(root, error), end; !error && account != end; account.increment(error)) {
    if (!visible(account->path()) || !account->is_directory()) continue;
    std::error_code inner;
    for (fs::directory_iterator c(account->path(), inner), stop; !inner && c != stop; c.increment(inner)) {
      const fs::path named = c->path() / (itemId + itemExtension);
      std::error_code missing;
      if (!visible(c->path()) || !fs::is_regular_file(named, missing)) continue;
      auto calendar = readCalendarFolder(readAccountFolder(account->path()), c->path());
      if (!calendar || calendar->calendar.entity != EntityType::event) continue;
      const bool preferred = calendar->calendar.id == preferredCalendar;
      if (preferred || preferredCalendar.empty()) return Located{std::move(*calendar), named};
      if (!first) first = Located{std::move(*calendar), named};
    }
  }
  return first;
}

// The first item of a file is known by the file's name; the others only by what the file
// holds, which the cache gives (parsing only the files it does not hold as they are now).
std::optional<Located> locate(const fs::path& root, const std::string& itemId, event_items::ItemCache& cache,
                              const std::string& preferredCalendar = {}) {
  if (event_items::uuidShaped(itemId)) {
    if (auto found = locateByName(root, itemId, preferredCalendar)) return found;
  }
  const Snapshot tree = readTree(root);
  std::vector<std::pair<const CalendarFolder*, fs::path>> files;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::event) continue;
    for (fs::path& file : event_items::itemFiles(c.folder)) {
      if (event_items::itemIdFor(c.calendar.id, file) == itemId) return Located{c, file};
      files.emplace_back(&c, std::move(file));
    }
  }
  const std::string clock = localClockIdentity();
  for (const auto& [calendar, file] : files) {
    const auto items = cache.digestsOf(file, contextFor(*calendar, file), clock);
    if (!items) continue;
    for (std::size_t i = 1; i < items->size(); ++i) {
      if ((*items)[i].itemId == itemId) return Located{*calendar, file, (*items)[i].key, itemId};
    }
  }
  return std::nullopt;
}

// The item's file, to be changed or removed. A file of several items is changed line by line
// only: one whose lines cannot be matched to what libical reads is refused rather than
// rewritten with the others in it.
ItemFile readLocated(const Located& at) {
  auto item = event_items::readItemToChange(at.file, contextOf(at));
  if (item) item->key = at.key;
  if (!item || item->master() == nullptr) throw StoreRefusal("The event's file can no longer be read");
  if (!item->lines && ical::holdsSeveralItems(item->root.get())) {
    throw StoreRefusal("The event's file holds other items too, which the change would take with it");
  }
  return std::move(*item);
}

void writeText(const fs::path& file, const std::string& text) {
  try {
    replaceFileAtomically(file, text);
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The event could not be written: ") + failure.what());
  }
}

void writeItem(ItemFile& item) { writeText(item.path, item.text()); }

bool sharesItsFile(const ItemFile& item) { return ical::holdsOtherItems(item.root.get(), item.components()); }

void removeOwnComponents(ItemFile& item) {
  for (icalcomponent* c : item.components()) {
    icalcomponent_remove_component(item.root.get(), c);
    icalcomponent_free(c);
  }
}

// An event of a file of several items moves alone: its components and the zones they name go
// to a file of its own at `target`, and leave the old file.
void moveOutOfSharedFile(ItemFile& item, const fs::path& target) {
  icalcomponent* first = item.components().front();
  const char* uid = icalcomponent_get_uid(first);
  const auto texts = uid != nullptr && *uid != '\0'
                         ? ical::splitItemOut(item.text(), item.root.get(), first)
                         : ical::splitComponentsOut(item.text(), item.root.get(), item.components(),
                                                    [&item] { return item.text(); });
  if (!texts) throw StoreRefusal("The event's file can no longer be read");
  ical::writeSplit(*texts, target, item.path, writeText);
}

// Takes the item's own components out of a file that holds others too; false when it holds
// no other item, and so goes as a whole.
bool removeFromSharedFile(ItemFile& item) {
  if (!sharesItsFile(item)) return false;
  removeOwnComponents(item);
  writeItem(item);
  return true;
}

// The text of an item split off the file `sourceText` was read from: framed as that file was
// (its VCALENDAR lines and zones as written) when it can be.
std::string splitOffText(const std::string& sourceText, ItemFile& split) {
  const auto framed = ical::framedLike(sourceText, split.root.get());
  return framed ? *framed : split.text();
}

// Writes an item split off `item`, then `item` itself; a failure of the second takes the first back.
void writeSplitOff(const fs::path& splitPath, const std::string& splitText, ItemFile& item) {
  writeText(splitPath, splitText);
  try {
    writeItem(item);
  } catch (...) {
    std::error_code ignored;
    fs::remove(splitPath, ignored);
    throw;
  }
}

void removeFile(const fs::path& file) {
  std::error_code error;
  if (!fs::remove(file, error) && error) {
    throw StoreRefusal("The event could not be removed: " + error.message());
  }
  syncFolder(file.parent_path());
}

const CalendarFolder& writableCalendar(const Snapshot& tree, const std::string& id) {
  const CalendarFolder* c = tree.calendar(id);
  if (c == nullptr || c->calendar.entity != EntityType::event) throw StoreRefusal("The calendar no longer exists");
  if (!c->calendar.writable) throw StoreRefusal("The calendar is read-only");
  return *c;
}

// Where an item moving into `folder` goes: under its own name, which must not be taken there.
fs::path movedItemPath(const fs::path& folder, const fs::path& file) {
  fs::path target = folder / file.filename();
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) {
    throw StoreRefusal("The calendar already holds an event file of that name");
  }
  return target;
}

Event savedFrom(const ItemFile& item, icalcomponent* v) {
  Event saved = ical::eventFrom(v, item.context);
  if (saved.detached) {
    if (icalcomponent* master = item.master()) saved.rules = ical::eventFrom(master, item.context).rules;
  }
  return saved;
}

// Every occurrence in the window, the files read on several threads.
std::vector<Event> collect(const std::vector<std::pair<const CalendarFolder*, fs::path>>& files,
                           Instant start, Instant end, std::size_t limit, event_items::ItemCache& cache) {
  const ScanHelpers helpers(
      std::clamp<std::size_t>(files.size() / 256, 1, std::max(1u, std::thread::hardware_concurrency())) - 1);
  const std::size_t threads = helpers.count() + 1;
  std::vector<std::vector<Event>> found(threads);
  const std::string clock = localClockIdentity();
  const auto work = [&](std::size_t part) {
    for (std::size_t i = part; i < files.size(); i += threads) {
      const auto& [calendar, file] = files[i];
      if (const auto items = cache.digestsOf(file, contextFor(*calendar, file), clock)) {
        for (const event_items::FileItem& item : *items) event_items::expand(item.digest, start, end, found[part], limit);
      }
      if (found[part].size() >= limit) return;
    }
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t part = 1; part < threads; ++part) pool.emplace_back(work, part);
    work(0);
  }
  std::vector<Event> all;
  for (auto& part : found) {
    for (Event& e : part) {
      if (all.size() >= limit) break;
      all.push_back(std::move(e));
    }
  }
  return all;
}

}  // namespace

std::vector<Event> VdirEventStore::events(Instant start, Instant end,
                                          const std::optional<std::vector<std::string>>& calendarIds,
                                          std::size_t limit) {
  const Snapshot tree = readTree(root_);
  std::vector<std::pair<const CalendarFolder*, fs::path>> files;
  for (const CalendarFolder& c : tree.calendars) {
    if (c.calendar.entity != EntityType::event) continue;
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), c.calendar.id) == calendarIds->end()) {
      continue;
    }
    for (fs::path& file : event_items::itemFiles(c.folder)) files.emplace_back(&c, std::move(file));
  }
  if (!calendarIds) {  // every file of the tree was seen: forget those that are gone
    std::unordered_set<std::string> present;
    for (const auto& entry : files) present.insert(entry.second.string());
    items_.retainOnly(present);
  }
  return collect(files, start, end, limit, items_);
}

std::optional<Event> VdirEventStore::eventWithItemId(const std::string& itemId) {
  const auto at = locate(root_, itemId, items_);
  if (!at) return std::nullopt;
  const auto items = items_.digestsOf(at->file, contextFor(at->calendar, at->file), localClockIdentity());
  if (!items || items->empty()) return std::nullopt;
  const auto found = std::find_if(items->begin(), items->end(), [&](const event_items::FileItem& item) {
    return at->key ? item.key == *at->key : &item == &items->front();
  });
  if (found == items->end()) return std::nullopt;
  const event_items::ItemDigest& digest = found->digest;
  if (digest.base) return digest.base;
  if (digest.singles.empty()) return std::nullopt;
  return digest.singles.front();
}

std::optional<Event> VdirEventStore::eventWithEventId(const std::string& eventId) {
  return eventWithItemId(eventId);
}

Event VdirEventStore::createEvent(const Event& event) {
  const Snapshot tree = readTree(root_);
  const CalendarFolder& calendar = writableCalendar(tree, event.calendarId);
  const Event& fields = event;
  const std::string itemId = newIdentifier();
  const fs::path file = calendar.folder / (itemId + itemExtension);
  ical::ItemContext context = contextFor(calendar, file);
  ItemFile item = event_items::newItem(fields, file, context);
  writeItem(item);
  return savedFrom(item, item.master());
}

Event VdirEventStore::saveEvent(const Event& event, Span span) {
  const std::lock_guard lock(itemWrites_);
  if (event.itemId.empty()) return createEvent(event);
  const auto at = locate(root_, event.itemId, items_, event.calendarId);
  if (!at) throw StoreRefusal("The event no longer exists");
  const Snapshot tree = readTree(root_);
  const CalendarFolder& from = writableCalendar(tree, at->calendar.calendar.id);
  const CalendarFolder& to = writableCalendar(tree, event.calendarId.empty() ? from.calendar.id : event.calendarId);
  ItemFile item = readLocated(*at);
  icalcomponent* master = item.master();
  const bool moving = to.folder != from.folder;
  const auto moveWhole = [&](icalcomponent* saved) {
    if (!moving) {
      writeItem(item);
      return savedFrom(item, saved);
    }
    const fs::path old = item.path;
    // The file's first item keeps the file's name; another leaves under a name of its own.
    const fs::path target = item.key ? to.folder / (newIdentifier() + itemExtension) : movedItemPath(to.folder, old);
    const bool shared = sharesItsFile(item);
    if (shared) {
      moveOutOfSharedFile(item, target);
    } else {
      writeText(target, item.text());
      removeFile(old);
    }
    // A file another program named gets its identifier from the calendar, so the moved event
    // is answered with the identifier it has in its new place.
    item.path = target;
    item.context = contextFor(to, item.path);
    if (!shared) return savedFrom(item, saved);
    // What moved is the first item of its new file.
    auto written = event_items::readItem(target, item.context);
    if (!written || written->master() == nullptr) throw StoreRefusal("The moved event can no longer be read");
    return savedFrom(*written, written->master());
  };
  if (!item.repeats()) {
    ical::writeEvent(master, item.root.get(), event, true);
    ical::touch(master);
    return moveWhole(master);
  }
  const Instant key = event.occurrenceDate.value_or(event.start.value_or(Instant{}));
  if (span == Span::thisEvent && moving) {
    // One occurrence moved to another calendar leaves the series as an event of its own there.
    const std::string aloneId = newIdentifier();
    const fs::path aloneFile = to.folder / (aloneId + itemExtension);
    ItemFile alone = event_items::occurrenceAlone(item, event, key, aloneFile, contextFor(to, aloneFile));
    const std::string aloneText = splitOffText(item.text(), alone);
    event_items::excludeOccurrence(item, key);
    writeSplitOff(aloneFile, aloneText, item);
    return savedFrom(alone, alone.master());
  }
  const bool sameRules = ical::eventFrom(master, item.context).rules == event.rules;
  if (span == Span::thisEvent && sameRules) {
    return moveWhole(event_items::detachOccurrence(item, event, key));
  }
  const Instant first = ical::eventFrom(master, item.context).start.value_or(Instant{});
  if (key <= first) {
    event_items::changeSeries(item, event, key);
    return moveWhole(item.master());
  }
  // Split: the series ends before this occurrence; the rest becomes a series of its own.
  const std::string restId = newIdentifier();
  const fs::path restFile = to.folder / (restId + itemExtension);
  ItemFile rest = event_items::restOfSeries(item, event, key, sameRules, restFile, contextFor(to, restFile));
  const std::string restText = splitOffText(item.text(), rest);
  event_items::endSeriesBefore(item, key);
  writeSplitOff(restFile, restText, item);
  return savedFrom(rest, rest.master());
}

void VdirEventStore::removeEvent(const Event& event, Span span) {
  const std::lock_guard lock(itemWrites_);
  const auto at = locate(root_, event.itemId, items_, event.calendarId);
  if (!at) throw StoreRefusal("The event no longer exists");
  const Snapshot tree = readTree(root_);
  writableCalendar(tree, at->calendar.calendar.id);
  ItemFile item = readLocated(*at);
  if (!item.repeats()) {
    if (!removeFromSharedFile(item)) removeFile(item.path);
    return;
  }
  const Instant key = event.occurrenceDate.value_or(event.start.value_or(Instant{}));
  if (span == Span::thisEvent) {
    event_items::excludeOccurrence(item, key);
    writeItem(item);
    return;
  }
  const Instant first = ical::eventFrom(item.master(), item.context).start.value_or(Instant{});
  if (key <= first) {
    if (!removeFromSharedFile(item)) removeFile(item.path);
    return;
  }
  event_items::endSeriesBefore(item, key);
  writeItem(item);
}

}  // namespace mirl
