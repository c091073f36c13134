// Events as iCalendar text: the event blocks, escaping, folding, and the capped export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"
#include "platform/listing_cache.h"

namespace mirl {

// Backslash, ";", "," and line breaks escaped for a text value.
std::string icsEscape(std::string_view text);
// The content line split into physical lines of at most 75 octets (continuations start with a
// space), never inside a character, joined with CR LF.
std::string icsFold(std::string_view line);
// "-PT15M" for an alarm 15 minutes before the start, "PT5M" for one 5 minutes after.
std::string icsDuration(long long minutes);

// The content lines of one VEVENT; `series` writes the repetition instead of one occurrence.
std::vector<std::string> vevent(const Event& event, bool series, const std::string& stamp);

// The reply of the export: `ics`, `count`, `truncated` and, when there are any, `notes`.
Json exportICS(EventStore& store, const std::vector<Event>& events, bool occurrenceOnly);

// calendar.events.export: one event by `event_id`, or the window and filters of a listing (its
// occurrences from `cache` while the store is unchanged).
Json exportEvents(EventStore& store, ListingCache& cache, const Params& params);

}  // namespace mirl
