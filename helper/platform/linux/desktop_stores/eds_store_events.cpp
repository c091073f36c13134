// The event half of the EDS store: windows over the kept items, lookups, saving and removal.
#include <algorithm>
#include <functional>

#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/desktop_stores/eds_event_store.h"
#include "platform/linux/desktop_stores/eds_sources.h"

namespace mirl {
using event_items::ItemFile;

namespace {

constexpr const char* theEvent = "The event";

// For a detached occurrence the rules come from the series' master, so that the caller gets back
// the rules of the series it belongs to. Without a master the event keeps what its own component
// gave. `v` must be a component of `item`.
Event savedFrom(const ItemFile& item, icalcomponent* v) {
  Event saved = ical::eventFrom(v, item.context);
  if (saved.detached) {
    if (icalcomponent* master = item.master()) saved.rules = ical::eventFrom(master, item.context).rules;
  }
  return saved;
}

// The owner's address is left empty when the calendar has no account.
ical::ItemContext contextIn(const Calendar& calendar, const std::string& uid) {
  return {uid, calendar.id, calendar.source ? calendar.source->ownerAddress : std::string()};
}

// Writes `first` into one calendar and then `second` into another; a failure of the second
// takes the first back, so nothing is left half moved.
void writeBoth(ECalClient* firstClient, icalcomponent* first, const std::string& firstUid,
               const std::function<void()>& second) {
  // When this write throws, `second` has not run and neither calendar has changed. Callers pass
  // the write that adds as the first and the one that takes away as the second, so a failure
  // between them can leave a duplicate but not lose the event.
  eds::replaceItems(firstClient, {first}, theEvent);
  try {
    second();
  } catch (...) {
    // The undo has a try of its own so that its refusal cannot replace the failure that caused it;
    // the `throw` below passes on the exception from `second`.
    try {
      eds::removeItem(firstClient, firstUid, theEvent);
    } catch (const StoreRefusal&) {
      // the first write stays; the refusal below says the change did not go through
    }
    throw;
  }
}

}  // namespace

// Absent `calendarIds` means every calendar, while an empty list matches none. `limit` counts
// events over all calendars together: it is checked before each item and also handed to expand,
// since one series can give many events.
std::vector<Event> EdsEventStore::events(Instant start, Instant end,
                                         const std::optional<std::vector<std::string>>& calendarIds,
                                         std::size_t limit) {
  std::vector<Event> out;
  for (const Calendar& calendar : calendars(EntityType::event)) {
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), calendar.id) == calendarIds->end()) continue;
    const auto kept = itemsOf(calendar);
    for (const auto& item : kept->items) {
      if (out.size() >= limit) return out;
      if (item->digest.selfContained) {
        event_items::expand(item->digest, start, end, out, limit);
      } else {
        // What expanding it needs points into its parsed components: a copy of its own.
        ItemFile copy = eds::editable(*item);
        event_items::expand(copy, start, end, out, limit);
      }
    }
  }
  return out;
}

// Finds the calendar that holds `uid`, with `preferred` as a hint and not a condition. If
// calendars A and B both hold it and B is preferred, A is remembered and B returned; if only A
// holds it, A is the answer, so an event that has moved is still found. An empty `preferred` takes
// the first holder.
std::optional<std::pair<Calendar, std::shared_ptr<const eds::StoredItem>>> EdsEventStore::locate(
    const std::string& uid, const std::string& preferred) {
  if (uid.empty()) return std::nullopt;
  std::optional<std::pair<Calendar, std::shared_ptr<const eds::StoredItem>>> first;
  for (const Calendar& calendar : calendars(EntityType::event)) {
    const auto kept = itemsOf(calendar);
    const auto found = kept->byUid.find(uid);
    if (found == kept->byUid.end()) continue;
    if (preferred.empty() || calendar.id == preferred) return std::make_pair(calendar, kept->items[found->second]);
    if (!first) first = std::make_pair(calendar, kept->items[found->second]);
  }
  return first;
}

std::optional<Event> EdsEventStore::eventWithItemId(const std::string& itemId) {
  const auto at = locate(itemId, {});
  if (!at) return std::nullopt;
  const event_items::ItemDigest& digest = at->second->digest;
  // The first of the singles stands in when the digest has no base. An item with neither is
  // reported as absent.
  if (digest.base) return digest.base;
  if (digest.singles.empty()) return std::nullopt;
  return digest.singles.front();
}

// Both kinds of id are the item's UID in this store.
std::optional<Event> EdsEventStore::eventWithEventId(const std::string& eventId) { return eventWithItemId(eventId); }

Event EdsEventStore::createEvent(const Event& event) {
  Calendar calendar;
  ECalClient* client = writableClient(event.calendarId, EntityType::event, &calendar);
  // An event that brings an external id keeps it as its UID; otherwise a new one is made.
  const std::string uid = event.externalId.empty() ? calendar_tree::newIdentifier() : event.externalId;
  ItemFile item = event_items::newItem(event, {}, contextIn(calendar, uid));
  eds::replaceItems(client, {item.root.get()}, theEvent);
  eds_->changed(calendar.id);
  return savedFrom(item, item.master());
}

// Picks the smallest change that fits. An item that does not repeat is rewritten whole; one
// occurrence is detached in place, or taken out as its own event when it changes calendar; a
// change from the first occurrence on edits the series itself; any other splits the series in two.
// The returned event is read back from the components that were written.
Event EdsEventStore::saveEvent(const Event& event, Span span) {
  const std::lock_guard lock(writes_);
  if (event.itemId.empty()) return createEvent(event);
  const auto at = locate(event.itemId, event.calendarId);
  if (!at) throw StoreRefusal("The event no longer exists");
  Calendar fromCalendar, toCalendar;
  ECalClient* from = writableClient(at->first.id, EntityType::event, &fromCalendar);
  // An empty calendar id leaves the event where it was found.
  ECalClient* to = writableClient(event.calendarId.empty() ? fromCalendar.id : event.calendarId, EntityType::event,
                                  &toCalendar);
  // The stored item is shared and const, so the edits go to a copy and a failed write leaves the
  // stored one as it was.
  ItemFile item = eds::editable(*at->second);
  const std::string uid = at->second->file.context.itemId;
  const bool moving = toCalendar.id != fromCalendar.id;
  // Called only after the writes: when one throws, this is skipped.
  const auto changed = [&] {
    eds_->changed(fromCalendar.id);
    eds_->changed(toCalendar.id);
  };
  // `saved` must point into `item`, which the result is read from. The context changes to the new
  // calendar only after the move, so that the returned event carries the id of the calendar it is
  // now in. The UID stays the same.
  const auto moveWhole = [&](icalcomponent* saved) {
    if (!moving) {
      eds::replaceItems(from, {item.root.get()}, theEvent);
      changed();
      return savedFrom(item, saved);
    }
    writeBoth(to, item.root.get(), uid, [&] { eds::removeItem(from, uid, theEvent); });
    changed();
    item.context = contextIn(toCalendar, uid);
    return savedFrom(item, saved);
  };
  icalcomponent* master = item.master();
  if (!item.repeats()) {
    ical::writeEvent(master, item.root.get(), event, true);
    ical::touch(master);
    return moveWhole(master);
  }
  // The occurrence date goes first because `start` may already hold the edited time: an occurrence
  // dragged from 10:00 to 11:00 still has to be looked up by 10:00.
  const Instant key = event.occurrenceDate.value_or(event.start.value_or(Instant{}));
  if (span == Span::thisEvent && moving) {
    // One occurrence moved to another calendar leaves the series as an event of its own there.
    const std::string aloneUid = calendar_tree::newIdentifier();
    // Built while the series still holds the occurrence; excludeOccurrence comes after it.
    ItemFile alone = event_items::occurrenceAlone(item, event, key, {}, contextIn(toCalendar, aloneUid));
    event_items::excludeOccurrence(item, key);
    writeBoth(to, alone.root.get(), aloneUid, [&] { eds::replaceItems(from, {item.root.get()}, theEvent); });
    changed();
    return savedFrom(alone, alone.master());
  }
  // Rules belong to the series and not to one occurrence, so a changed rule sends even a thisEvent
  // save on to the code below, where it acts on this and the later occurrences.
  const bool sameRules = ical::eventFrom(master, item.context).rules == event.rules;
  if (span == Span::thisEvent && sameRules) return moveWhole(event_items::detachOccurrence(item, event, key));
  const Instant first = ical::eventFrom(master, item.context).start.value_or(Instant{});
  // At or before the first occurrence a split would leave nothing in front, so the series is
  // changed in place and keeps its UID. With a weekly series from 3 March, editing 3 March changes
  // it all, while editing 17 March leaves 3 and 10 March in the old series.
  if (key <= first) {
    event_items::changeSeries(item, event, key);
    return moveWhole(item.master());
  }
  // Split: the series ends before this occurrence; the rest becomes a series of its own.
  const std::string restUid = calendar_tree::newIdentifier();
  // The rest is taken from the uncut series, so this has to run before endSeriesBefore shortens
  // it.
  ItemFile rest = event_items::restOfSeries(item, event, key, sameRules, {}, contextIn(toCalendar, restUid));
  event_items::endSeriesBefore(item, key);
  if (moving) {
    writeBoth(to, rest.root.get(), restUid, [&] { eds::replaceItems(from, {item.root.get()}, theEvent); });
  } else {
    // Within one calendar both halves go in a single call; across two calendars writeBoth has to
    // undo the first if the second fails.
    eds::replaceItems(from, {item.root.get(), rest.root.get()}, theEvent);
  }
  changed();
  return savedFrom(rest, rest.master());
}

void EdsEventStore::removeEvent(const Event& event, Span span) {
  const std::lock_guard lock(writes_);
  const auto at = locate(event.itemId, event.calendarId);
  if (!at) throw StoreRefusal("The event no longer exists");
  ECalClient* client = writableClient(at->first.id, EntityType::event);
  ItemFile item = eds::editable(*at->second);
  // Refers into the stored item, which `at` keeps alive to the end of the method.
  const std::string& uid = at->second->file.context.itemId;
  const Instant key = event.occurrenceDate.value_or(event.start.value_or(Instant{}));
  const Instant first = ical::eventFrom(item.master(), item.context).start.value_or(Instant{});
  // Removing the future from the first occurrence on would leave an empty series, so the whole
  // item goes. Removing only the first occurrence of a series takes the other branch and merely
  // excludes it.
  if (!item.repeats() || (span == Span::futureEvents && key <= first)) {
    eds::removeItem(client, uid, theEvent);
  } else {
    if (span == Span::thisEvent) {
      event_items::excludeOccurrence(item, key);
    } else {
      event_items::endSeriesBefore(item, key);
    }
    eds::replaceItems(client, {item.root.get()}, theEvent);
  }
  eds_->changed(at->first.id);
}

}  // namespace mirl
