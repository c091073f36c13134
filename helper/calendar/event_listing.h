// Reading events: the filtered, sorted, paged listing of a window and one event in detail.
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"

namespace mirl {

// calendar.events.list: `events` (summary rows of the page), `total`, `has_more`, `range`,
// and `next_cursor` when more remain.
Json listEvents(EventStore& store, const Params& params);

// calendar.events.get: the detail row of `event_id`.
Json getEvent(EventStore& store, const Params& params);

}  // namespace mirl
