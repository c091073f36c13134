// The event half of the vdir store: window queries over item files, lookups, saving and removal.
#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "bridge/usable_cores.h"
#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/changed_fields.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/item_file_turns.h"
#include "platform/linux/calendar_store/folder_digests.h"
#include "platform/linux/file_io/checked_files.h"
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

// A file this program named after the identifier: found by name. Two calendars can hold a file
// of the same name (a sync tool names the copies of one event alike): then the one in
// `preferredCalendar` is meant, when it has one.
std::optional<Located> locateByName(const TreeState& state, const std::string& itemId,
                                    const std::string& preferredCalendar) {
  std::optional<Located> first;
  for (const CalendarFolder& c : state.tree.calendars) {
    if (c.calendar.entity != EntityType::event) continue;
    const ItemEntry* named = state.item(c, c.folder / (itemId + itemExtension));
    if (named == nullptr) continue;
    const bool preferred = c.calendar.id == preferredCalendar;
    if (preferred || preferredCalendar.empty()) return Located{c, named->path};
    if (!first) first = Located{c, named->path};
  }
  return first;
}

// The first item of a file is known by the file's name; the others only by what the file
// holds, which the cache gives (parsing only the files it does not hold as they are now).
std::optional<Located> locate(const TreeState& state, const std::string& itemId, event_items::ItemCache& cache,
                              const std::string& preferredCalendar = {}) {
  if (event_items::uuidShaped(itemId)) {
    if (auto found = locateByName(state, itemId, preferredCalendar)) return found;
  }
  std::vector<std::pair<const CalendarFolder*, const ItemEntry*>> files;
  for (const CalendarFolder& c : state.tree.calendars) {
    if (c.calendar.entity != EntityType::event) continue;
    for (const ItemEntry& entry : state.itemsOf(c)) {
      if (event_items::itemIdFor(c.calendar.id, entry.path) == itemId) return Located{c, entry.path};
      files.emplace_back(&c, &entry);
    }
  }
  const std::string clock = localClockIdentity();
  for (const auto& [calendar, entry] : files) {
    const fs::path& file = entry->path;
    const auto stamp = entry->stampNow();
    if (!stamp) continue;
    const auto items = cache.digestsOf(file, *stamp, contextFor(*calendar, file), clock);
    if (!items) continue;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const event_items::FileItem& each = (*items)[i];
      if (event_items::answersTo(itemId, i, each.itemId, calendar->calendar.id, file, each.key)) {
        return Located{*calendar, file, each.key, itemId};
      }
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
  std::error_code error;
  if (!item && !fs::exists(at.file, error)) throw ItemGone("The event no longer exists");  // deleted meanwhile
  if (!item || item->master() == nullptr) throw StoreRefusal("The event's file can no longer be read");
  if (!item->lines && ical::holdsSeveralItems(item->root.get())) {
    throw StoreRefusal("The event's file holds other items too, which the change would take with it");
  }
  return std::move(*item);
}

void writeText(CheckedFiles& files, const fs::path& file, const std::string& text) {
  try {
    files.write(file, text);
  } catch (const FileMovedOn&) {
    throw;
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The event could not be written: ") + failure.what());
  }
}

void writeItem(CheckedFiles& files, ItemFile& item) { writeText(files, item.path, item.text()); }

// The writes of one change, as ical::writeSplit takes them.
std::function<void(const fs::path&, const std::string&)> writerFor(CheckedFiles& files) {
  return [&files](const fs::path& file, const std::string& text) { writeText(files, file, text); };
}

bool sharesItsFile(const ItemFile& item) { return ical::holdsOtherItems(item.root.get(), item.components()); }

void removeOwnComponents(ItemFile& item) {
  for (icalcomponent* c : item.components()) {
    icalcomponent_remove_component(item.root.get(), c);
    icalcomponent_free(c);
  }
}

// An event of a file of several items moves alone: its components and the zones they name go
// to a file of its own at `target`, and leave the old file.
void moveOutOfSharedFile(CheckedFiles& files, ItemFile& item, const fs::path& target) {
  icalcomponent* first = item.components().front();
  const char* uid = icalcomponent_get_uid(first);
  const auto texts = uid != nullptr && *uid != '\0'
                         ? ical::splitItemOut(item.text(), item.root.get(), first)
                         : ical::splitComponentsOut(item.text(), item.root.get(), item.components(),
                                                    [&item] { return item.text(); });
  if (!texts) throw StoreRefusal("The event's file can no longer be read");
  ical::writeSplit(*texts, target, item.path, writerFor(files));
}

// Takes the item's own components out of a file that holds others too; false when it holds
// no other item, and so goes as a whole.
bool removeFromSharedFile(CheckedFiles& files, ItemFile& item) {
  if (!sharesItsFile(item)) return false;
  removeOwnComponents(item);
  writeItem(files, item);
  return true;
}

// The text of an item split off the file `sourceText` was read from: framed as that file was
// (its VCALENDAR lines and zones as written) when it can be.
std::string splitOffText(const std::string& sourceText, ItemFile& split) {
  const auto framed = ical::framedLike(sourceText, split.root.get());
  return framed ? *framed : split.text();
}

// Writes an item split off `item`, then `item` itself; a failure of the second takes the first back.
void writeSplitOff(CheckedFiles& files, const fs::path& splitPath, const std::string& splitText, ItemFile& item) {
  writeText(files, splitPath, splitText);
  try {
    writeItem(files, item);
  } catch (...) {
    std::error_code ignored;
    fs::remove(splitPath, ignored);
    throw;
  }
}


// A detached occurrence as the file holds it now, with its series' rules; `series` when the
// file no longer holds one for that occurrence.
Event detachedNow(const ItemFile& item, const Event& wanted, const Event& series) {
  for (icalcomponent* o : item.overrides()) {
    Event occurrence = ical::eventFrom(o, item.context);
    if (occurrence.occurrenceDate != wanted.occurrenceDate) continue;
    occurrence.rules = series.rules;
    return occurrence;
  }
  return series;
}

// The item's file as this change reads it; ItemGone when it is no longer there.
void noteRead(CheckedFiles& files, const fs::path& file, const char* gone) {
  if (!files.read(file)) throw ItemGone(gone);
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

// One calendar's item files and their items, once parsed.
struct Walk {
  const CalendarFolder* calendar = nullptr;
  std::shared_ptr<const ItemList> items;
  std::string context;  // what the items are worked out with
  std::shared_ptr<const event_items::FolderDigestList> digests;
};

std::shared_ptr<const event_items::FileItems> itemsOf(const CalendarFolder& calendar, const ItemEntry& entry,
                                                      const std::string& clock, event_items::ItemCache& cache) {
  const auto stamp = entry.stampNow();
  if (!stamp) return nullptr;
  return cache.digestsOf(entry.path, *stamp, contextFor(calendar, entry.path), clock);
}

event_items::FolderDigest digestFor(const CalendarFolder& calendar, const ItemEntry& entry, const std::string& clock,
                                    event_items::ItemCache& cache) {
  if (entry.linked) return {nullptr, true};
  auto items = itemsOf(calendar, entry, clock, cache);
  const bool pointsIntoFile = items && std::any_of(items->begin(), items->end(), [](const event_items::FileItem& i) {
                                return !i.digest.selfContained;
                              });
  if (pointsIntoFile) return {nullptr, true};
  return {std::move(items), false};
}

// Parses the files of the calendars not parsed yet, on several threads when they are many.
void parseMissing(std::vector<Walk>& walks, const std::string& clock, event_items::ItemCache& cache,
                  event_items::FolderDigests& kept) {
  std::vector<std::pair<std::size_t, std::size_t>> files;  // (walk, file)
  std::vector<event_items::FolderDigestList> parsed(walks.size());
  for (std::size_t w = 0; w < walks.size(); ++w) {
    if (walks[w].digests) continue;
    parsed[w].resize(walks[w].items->size());
    for (std::size_t f = 0; f < walks[w].items->size(); ++f) files.emplace_back(w, f);
  }
  scanInParallel(files.size(), scanThreadsFor(files.size(), 256, usableCores()),
                 [&](std::size_t i, std::size_t) {
                   const auto [w, f] = files[i];
                   parsed[w][f] = digestFor(*walks[w].calendar, (*walks[w].items)[f], clock, cache);
                 });
  for (std::size_t w = 0; w < walks.size(); ++w) {
    if (walks[w].digests) continue;
    walks[w].digests = std::make_shared<const event_items::FolderDigestList>(std::move(parsed[w]));
    kept.store(walks[w].items, walks[w].context, walks[w].digests);
  }
}

// Appends the occurrences of one file in the window to `out`, while it holds fewer than `limit`.
void expandFile(const Walk& walk, std::size_t f, Instant start, Instant end, std::size_t limit,
                const std::string& clock, event_items::ItemCache& cache, std::vector<Event>& out) {
  const event_items::FolderDigest& kept = (*walk.digests)[f];
  const auto items = kept.readEachTime ? itemsOf(*walk.calendar, (*walk.items)[f], clock, cache) : kept.items;
  if (!items) return;
  for (const event_items::FileItem& item : *items) event_items::expand(item.digest, start, end, out, limit);
}

// Every occurrence in the window, at most `limit`, calendar by calendar in store order. Many
// files are expanded in runs of neighbouring files on several threads, each run into a list of
// its own, at most `limit` long; the lists joined in order and cut at `limit` are what one pass
// over the files gives.
std::vector<Event> collect(const std::vector<Walk>& walks, Instant start, Instant end, std::size_t limit,
                           const std::string& clock, event_items::ItemCache& cache) {
  std::vector<std::pair<const Walk*, std::size_t>> files;  // (walk, file)
  for (const Walk& walk : walks) {
    for (std::size_t f = 0; f < walk.digests->size(); ++f) files.emplace_back(&walk, f);
  }
  const std::size_t threads = scanThreadsFor(files.size(), 512, usableCores());
  // Several runs a thread, so that a thread given the files of long series does not hold up the rest.
  const std::size_t runs = threads == 1 ? 1 : threads * 4;
  std::vector<std::vector<Event>> found(runs);
  scanInParallel(runs, threads, [&](std::size_t run, std::size_t) {
    const std::size_t first = files.size() * run / runs;
    const std::size_t last = files.size() * (run + 1) / runs;
    for (std::size_t i = first; i < last && found[run].size() < limit; ++i) {
      expandFile(*files[i].first, files[i].second, start, end, limit, clock, cache, found[run]);
    }
  });
  if (runs == 1) return std::move(found.front());
  std::size_t total = 0;
  for (const std::vector<Event>& part : found) total += part.size();
  std::vector<Event> joined;
  joined.reserve(std::min(total, limit));
  for (std::vector<Event>& part : found) {
    const std::size_t taken = std::min(part.size(), limit - joined.size());
    joined.insert(joined.end(), std::make_move_iterator(part.begin()),
                  std::make_move_iterator(part.begin() + static_cast<std::ptrdiff_t>(taken)));
    if (joined.size() == limit) break;
  }
  return joined;
}

}  // namespace

std::vector<Event> VdirEventStore::events(Instant start, Instant end,
                                          const std::optional<std::vector<std::string>>& calendarIds,
                                          std::size_t limit) {
  const std::shared_ptr<const TreeState> state = fresh();
  const std::string clock = localClockIdentity();
  std::vector<Walk> walks;
  for (std::size_t i = 0; i < state->tree.calendars.size(); ++i) {
    const CalendarFolder& c = state->tree.calendars[i];
    if (c.calendar.entity != EntityType::event) continue;
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), c.calendar.id) == calendarIds->end()) {
      continue;
    }
    const std::string owner = c.calendar.source ? c.calendar.source->ownerAddress : std::string();
    std::string context = c.calendar.id + '\n' + owner + '\n' + clock;
    auto digests = digests_.find(state->items[i], context);
    walks.push_back(Walk{&c, state->items[i], std::move(context), std::move(digests)});
  }
  parseMissing(walks, clock, items_, digests_);
  return collect(walks, start, end, limit, clock, items_);
}

std::optional<Event> VdirEventStore::eventWithItemId(const std::string& itemId) {
  const std::shared_ptr<const TreeState> state = fresh();
  const auto at = locate(*state, itemId, items_);
  if (!at) return std::nullopt;
  // The stamp of the request's start, which for a file its folder's watch cannot vouch for holds its bytes' hash.
  const ItemEntry* entry = state->item(at->calendar, at->file);
  const auto stamp = entry != nullptr ? entry->stampNow() : FileStamp::of(at->file, {});
  if (!stamp) return std::nullopt;
  const auto items = items_.digestsOf(at->file, *stamp, contextFor(at->calendar, at->file), localClockIdentity());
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

Event VdirEventStore::createEvent(CheckedFiles& files, const Snapshot& tree, const Event& event) {
  const CalendarFolder& calendar = writableCalendar(tree, event.calendarId);
  const Event& fields = event;
  const std::string itemId = newIdentifier();
  const fs::path file = calendar.folder / (itemId + itemExtension);
  ical::ItemContext context = contextFor(calendar, file);
  ItemFile item = event_items::newItem(fields, file, context);
  writeItem(files, item);
  return savedFrom(item, item.master());
}

Event VdirEventStore::saveEvent(const Event& event, Span span) {
  const std::lock_guard lock(itemWrites_);
  const TreeChange changing(*tree_);
  return inTurn(writeLock_, "The event's file kept changing while it was being saved",
                [&](CheckedFiles& files) { return saveEventOnce(files, event, span); });
}

Event VdirEventStore::saveEventOnce(CheckedFiles& files, const Event& wanted, Span span) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  if (wanted.itemId.empty()) return createEvent(files, tree, wanted);
  const auto at = locate(*state, wanted.itemId, items_, wanted.calendarId);
  if (!at) throw ItemGone("The event no longer exists");
  const CalendarFolder& from = writableCalendar(tree, at->calendar.calendar.id);
  noteRead(files, at->file, "The event no longer exists");
  ItemFile item = readLocated(*at);
  icalcomponent* master = item.master();
  // The change as made to the file as it is now, which may not be the version the caller read.
  Event now = ical::eventFrom(master, item.context);
  if (wanted.detached) now = detachedNow(item, wanted, now);
  now.calendarId = from.calendar.id;
  const Event event =
      wanted.asRead ? ical::eventWithChangesOf(wanted, *wanted.asRead, now, !item.repeats()) : wanted;
  const CalendarFolder& to = writableCalendar(tree, event.calendarId.empty() ? from.calendar.id : event.calendarId);
  const bool moving = to.folder != from.folder;
  const auto moveWhole = [&](icalcomponent* saved) {
    if (!moving) {
      writeItem(files, item);
      return savedFrom(item, saved);
    }
    const fs::path old = item.path;
    // The file's first item keeps the file's name; another leaves under a name of its own.
    const fs::path target = item.key ? to.folder / (newIdentifier() + itemExtension) : movedItemPath(to.folder, old);
    const bool shared = sharesItsFile(item);
    if (shared) {
      moveOutOfSharedFile(files, item, target);
    } else {
      writeText(files, target, item.text());
      try {
        removeItemFile(files, old, "event");
      } catch (...) {
        // The event stays where it was: its copy in the new place goes again.
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
      }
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
    writeSplitOff(files, aloneFile, aloneText, item);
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
  writeSplitOff(files, restFile, restText, item);
  // Split at an RDATE, the rest's DTSTART is its rule's next start: the occurrence changed is
  // the one answered.
  Event saved = savedFrom(rest, rest.master());
  if (event.start && saved.start != event.start) {
    if (auto changed = event_items::occurrenceStartingAt(rest, *event.start)) return std::move(*changed);
  }
  return saved;
}

void VdirEventStore::removeEvent(const Event& event, Span span) {
  const std::lock_guard lock(itemWrites_);
  const TreeChange changing(*tree_);
  // A removal that meets a newer version of the item still removes it: the person asked for it gone.
  inTurn(writeLock_, "The event's file kept changing while it was being removed",
         [&](CheckedFiles& files) { removeEventOnce(files, event, span); return 0; });
}

void VdirEventStore::removeEventOnce(CheckedFiles& files, const Event& event, Span span) {
  const std::shared_ptr<const TreeState> state = fresh();
  const Snapshot& tree = state->tree;
  const auto at = locate(*state, event.itemId, items_, event.calendarId);
  if (!at) throw ItemGone("The event no longer exists");
  writableCalendar(tree, at->calendar.calendar.id);
  noteRead(files, at->file, "The event no longer exists");
  ItemFile item = readLocated(*at);
  if (!item.repeats()) {
    if (!removeFromSharedFile(files, item)) removeItemFile(files, item.path, "event");
    return;
  }
  const Instant key = event.occurrenceDate.value_or(event.start.value_or(Instant{}));
  if (span == Span::thisEvent) {
    event_items::excludeOccurrence(item, key);
    writeItem(files, item);
    return;
  }
  const Instant first = ical::eventFrom(item.master(), item.context).start.value_or(Instant{});
  if (key <= first) {
    if (!removeFromSharedFile(files, item)) removeItemFile(files, item.path, "event");
    return;
  }
  event_items::endSeriesBefore(item, key);
  writeItem(files, item);
}

}  // namespace mirl
