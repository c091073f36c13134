// The occurrences of a window for a set of calendars, each once and in listing order, worked
// out from the store or taken from the cache while the store and the local clock stay as they were.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "calendar/event_fetch.h"
#include "platform/event_store.h"
#include "platform/listing_cache.h"

namespace mirl {

// True when the person is among the attendees and the first such attendee declined.
bool declinedByMe(const Event& event);

// The listing of `window` (fetchEvents, then sorted by start, title and event id), kept while
// the store's generation holds. Throws what fetchEvents throws; a failed listing is not kept.
std::shared_ptr<const Listing> windowListing(EventStore& store, ListingCache& cache, const EventWindow& window,
                                             const std::optional<std::vector<Calendar>>& calendars);

}  // namespace mirl
