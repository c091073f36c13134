/*
 * Works out which events a request means and reads them from the store. A window is derived from
 * the dates given, calendars are resolved to ids, and the span is read in yearly pieces whose
 * overlaps are removed. Single events are found by plain id or by an item id joined to a moment
 * with "@". Occurrences are compared by calendar, ids and scheduled time, so one seen in two
 * pieces counts once.
 */
#include "calendar/event_fetch.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>

#include "bridge/dates.h"
#include "bridge/helper_error.h"
#include "calendar/container_lookup.h"
#include "calendar/text_folding.h"

namespace mirl {
namespace {

using std::chrono::seconds;

constexpr seconds defaultSpan{1'209'600};  // 14 days
constexpr seconds longestWindow{316'224'000};  // 3660 days
constexpr seconds piece{31'536'000};  // 365 days
constexpr seconds lookAround{172'800};  // 2 days
constexpr std::size_t mostEvents = 50'000;

bool bareDate(const Params& params, const char* key) {
  const auto text = params.string(key);
  // Ten characters is the length of a date such as 2025-03-12 with no time.
  return text && text->size() == 10;
}

std::chrono::microseconds distance(Instant a, Instant b) { return a > b ? a - b : b - a; }

// What one occurrence is whatever piece of the window it turns up in: its calendar, its item
// and when it was first scheduled. Two occurrences moved to the same start keep their own first
// schedules.
std::int64_t scheduledAt(const Event& e) {
  // The first schedule is preferred because a moved occurrence has a new start; the start is the
  // fallback.
  const std::optional<Instant> scheduled = e.occurrenceDate ? e.occurrenceDate : e.start;
  return scheduled ? scheduled->time_since_epoch().count() : 0;
}

bool sameOccurrence(const Event& a, const Event& b) {
  return scheduledAt(a) == scheduledAt(b) && a.itemId == b.itemId && a.eventId == b.eventId &&
         a.calendarId == b.calendarId;
}

std::size_t occurrenceHash(const Event& e) {
  // Must use the same fields as sameOccurrence: equal occurrences with different hashes would not
  // be recognized as duplicates.
  std::size_t h = std::hash<std::int64_t>{}(scheduledAt(e));
  for (const std::string* part : {&e.calendarId, &e.itemId, &e.eventId}) {
    h = h * 1'000'003 ^ std::hash<std::string>{}(*part);
  }
  return h;
}

}  // namespace

EventWindow eventWindow(const Params& params) {
  std::optional<Instant> end = params.date("end");
  // A bare end date includes that day, so the end moves on by one local day: the 12th becomes the
  // 13th.
  if (end && bareDate(params, "end")) end = addLocalDays(*end, 1);
  std::optional<Instant> start = params.date("start");
  // With just an end, the window covers the 14 days before it; with just a start, the 14 days
  // after it; with neither, 14 days from the start of today.
  if (!start) start = end ? *end - defaultSpan : startOfLocalDay(now());
  if (!end) end = *start + defaultSpan;
  if (*end <= *start) throw invalidArgs("end must be after start");
  if (*end - *start > longestWindow) {
    throw invalidArgs("The time window is limited to about 10 years; narrow start/end.");
  }
  return {*start, *end};
}

std::optional<std::vector<Calendar>> eventCalendars(EventStore& store, const Params& params) {
  std::vector<Calendar> chosen;
  if (const auto value = params.string("calendar")) {
    chosen.push_back(resolveContainer(store, EntityType::event, *value, false));
  }
  if (const auto ids = params.strings("calendar_ids")) {
    for (const std::string& id : *ids) chosen.push_back(containerById(store, EntityType::event, id));
  }
  // No choice means no filter, not an empty result. An empty calendar_ids list counts as no choice
  // too.
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

std::vector<Event> fetchEvents(EventStore& store, Instant start, Instant end,
                               const std::optional<std::vector<Calendar>>& calendars) {
  std::optional<std::vector<std::string>> ids;
  if (calendars) {
    ids.emplace();
    for (const Calendar& c : *calendars) ids->push_back(c.id);
  }
  std::vector<Event> kept;
  // The occurrences kept so far, by their index in `kept`.
  const auto hash = [&kept](std::size_t i) { return occurrenceHash(kept[i]); };
  const auto same = [&kept](std::size_t a, std::size_t b) { return sameOccurrence(kept[a], kept[b]); };
  std::unordered_set<std::size_t, decltype(hash), decltype(same)> seen(0, hash, same);
  for (Instant from = start; from < end;) {
    const Instant to = std::min(from + piece, end);
    // One more than the limit is requested, so that exceeding it can be noticed.
    std::vector<Event> found = store.events(from, to, ids, mostEvents + 1);
    // The piece's occurrences join the list where they are (the first piece's list becomes
    // it), and those met before close up over.
    std::size_t next = kept.size();
    if (kept.empty()) {
      kept = std::move(found);
    } else {
      kept.insert(kept.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    seen.reserve(kept.size());
    // Here i reads and next marks where the following new occurrence goes. With 3 kept and a piece
    // holding a duplicate and a new one, the duplicate at 3 leaves next at 3, the new one moves
    // from 4 to 3, and next becomes 4.
    for (std::size_t i = next; i < kept.size(); ++i) {
      // The move must come before the insert, because the set hashes whatever stands at that
      // index. Indexes already in the set lie below next and are never overwritten.
      if (i != next) kept[next] = std::move(kept[i]);
      if (!seen.insert(next).second) continue;
      if (++next > mostEvents) {
        throw invalidArgs("More than 50000 events in that window; narrow start/end or pick a calendar.");
      }
    }
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(next), kept.end());
    from = to;
  }
  return kept;
}

// The query must already be folded; only the event's fields are folded here.
bool matchesQuery(const Event& event, const std::string& foldedQuery) {
  for (const std::string* field : {&event.title, &event.location, &event.notes}) {
    if (foldedForMatching(*field).find(foldedQuery) != std::string::npos) return true;
  }
  return false;
}

Event resolveEvent(EventStore& store, const std::string& id) {
  // The last "@" is used, so an item id may contain one itself. If what follows is not a date, the
  // whole text is tried as a plain id below.
  if (const auto at = id.rfind('@'); at != std::string::npos) {
    if (const auto instant = parseDate(id.substr(at + 1))) {
      const std::string itemId = id.substr(0, at);
      std::vector<Event> candidates;
      for (Event& e : store.events(*instant - lookAround, *instant + lookAround, std::nullopt, 1'000'000)) {
        if (e.itemId == itemId) candidates.push_back(std::move(e));
      }
      // Current starts are tried before first schedules, so an occurrence now at that moment wins
      // over one moved away from it. The second pass still finds a moved occurrence by its old
      // time, provided it lies within the two days searched on either side.
      for (const Event& e : candidates) {
        if (e.start && distance(*e.start, *instant) < seconds(1)) return e;
      }
      for (const Event& e : candidates) {
        if (e.occurrenceDate && distance(*e.occurrenceDate, *instant) < seconds(1)) return e;
      }
      throw invalidArgs("No occurrence " + id +
                        " on this Mac any more (deleted or moved). Find it again with calendar.events.list.");
    }
  }
  if (auto found = store.eventWithItemId(id)) return std::move(*found);
  if (auto found = store.eventWithEventId(id)) return std::move(*found);
  throw invalidArgs("No event with event_id " + id +
                    " on this Mac (deleted, or not an event id). Find it with calendar.events.list.");
}

}  // namespace mirl
