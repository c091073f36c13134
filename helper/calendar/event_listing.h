// Reading events: the filtered, sorted, paged listing of a window and one event in detail.
#pragma once

#include "bridge/handler_result.h"
#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"
#include "platform/listing_cache.h"

namespace mirl {

// calendar.events.list: `events` (summary rows of the page), `total`, `has_more`, `range`,
// and `next_cursor` when more remain. The window's occurrences come from `cache` while the store
// is unchanged, so the pages of one listing work them out once, and their rows are serialised
// once and kept with the listing.
SerialisedJson listEvents(EventStore& store, ListingCache& cache, const Params& params);

// calendar.events.get: the detail row of `event_id`.
Json getEvent(EventStore& store, const Params& params);

}  // namespace mirl
