#include "calendar/window_listing.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "bridge/local_time.h"
#include "calendar/event_rows.h"

namespace mirl {
namespace {

std::optional<std::vector<std::string>> idsOf(const std::optional<std::vector<Calendar>>& calendars) {
  if (!calendars) return std::nullopt;
  std::vector<std::string> ids;
  for (const Calendar& c : *calendars) ids.push_back(c.id);
  return ids;
}

// Start, then title, then event id, texts by code points; equal ones keep the store's order.
// Ids are written out only for the few occurrences whose start and title are the same.
std::vector<std::uint32_t> listingOrder(const std::vector<Event>& events) {
  std::vector<std::uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Instant sa = events[a].start.value_or(Instant::min());
    const Instant sb = events[b].start.value_or(Instant::min());
    if (sa != sb) return sa < sb;
    if (events[a].title != events[b].title) return events[a].title < events[b].title;
    return eventIdOf(events[a]) < eventIdOf(events[b]);
  });
  return order;
}

std::shared_ptr<Listing> workedOut(EventStore& store, const EventWindow& window,
                                   const std::optional<std::vector<Calendar>>& calendars) {
  auto listing = std::make_shared<Listing>();
  listing->events = fetchEvents(store, window.start, window.end, calendars);
  listing->listed = listingOrder(listing->events);
  for (const std::uint32_t i : listing->listed) {
    if (!declinedByMe(listing->events[i])) listing->undeclined.push_back(i);
  }
  return listing;
}

}  // namespace

bool declinedByMe(const Event& event) {
  for (const Participant& p : event.attendees) {
    if (p.isCurrentUser) return p.status == ParticipantStatus::declined;
  }
  return false;
}

std::shared_ptr<const Listing> windowListing(EventStore& store, ListingCache& cache, const EventWindow& window,
                                             const std::optional<std::vector<Calendar>>& calendars) {
  // The generation is read before the store and again after: a listing is kept only when
  // nothing changed meanwhile (a store that cannot tell gives a new number every time, and
  // has nothing kept).
  ListingKey key{window.start, window.end, idsOf(calendars), localClockIdentity(), store.generation()};
  if (auto kept = cache.find(key)) return kept;
  std::shared_ptr<const Listing> listing = workedOut(store, window, calendars);
  if (store.generation() == key.generation) cache.keep(std::move(key), listing);
  return listing;
}

}  // namespace mirl
