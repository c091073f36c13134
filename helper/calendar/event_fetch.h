// Finding events: the time window of a request, its calendars, the fetch of a window, the query
// filter, and turning an event id back into its event.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/params.h"
#include "platform/event_store.h"

namespace mirl {

struct EventWindow {
  Instant start;
  Instant end;
};

// `start` and `end` as given (a bare-date end runs through that day), else 14 days from the
// start of today or around the one given. Throws invalid_args for bad or reversed dates and
// windows over 3660 days.
EventWindow eventWindow(const Params& params);

// The calendars of `calendar` (by id or name) and `calendar_ids` (by id), in that order;
// absent for every calendar.
std::optional<std::vector<Calendar>> eventCalendars(EventStore& store, const Params& params);

// Every occurrence in the window, each once, in the store's order, read in 365-day pieces.
// Throws invalid_args beyond 50,000 events.
std::vector<Event> fetchEvents(EventStore& store, Instant start, Instant end,
                               const std::optional<std::vector<Calendar>>& calendars);

// True when `foldedQuery` (foldedForMatching) occurs in the title, location or notes, ignoring
// case and diacritics.
bool matchesQuery(const Event& event, const std::string& foldedQuery);

// The event (or occurrence) an event id names; throws invalid_args when there is none.
Event resolveEvent(EventStore& store, const std::string& id);

}  // namespace mirl
