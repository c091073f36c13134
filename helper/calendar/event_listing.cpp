/*
 * Answers the two event-reading calls. A listing goes from the request's window and calendars to
 * an index order worked out by windowListing, through the optional query filter, to the slice of
 * one page, and only that slice is turned into text. The listing is shared and const, so each
 * request filters into a vector of indexes of its own and leaves the events where they are.
 */
#include "calendar/event_listing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/helper_error.h"
#include "calendar/event_fetch.h"
#include "calendar/event_rows.h"
#include "calendar/paging.h"
#include "calendar/text_folding.h"
#include "calendar/window_listing.h"

namespace mirl {

SerialisedJson listEvents(EventStore& store, ListingCache& cache, const Params& params) {
  const EventWindow window = eventWindow(params);
  const auto query = params.string("query");
  const bool includeDeclined = params.boolean("include_declined").value_or(false);
  const auto calendars = eventCalendars(store, params);
  const std::shared_ptr<const Listing> listing = windowListing(store, cache, window, calendars);
  // Both vectors hold positions in listing->events, already in listing order, so the filter below
  // keeps that order without sorting again.
  const std::vector<std::uint32_t>& listed = includeDeclined ? listing->listed : listing->undeclined;
  std::vector<std::uint32_t> matching;
  if (query) {
    const std::string folded = foldedForMatching(*query);
    for (const std::uint32_t i : listed) {
      if (matchesQuery(listing->events[i], folded)) matching.push_back(i);
    }
  }
  const std::vector<std::uint32_t>& kept = query ? matching : listed;
  const Page page = readPage(params);
  // Counts what the filter left: with 120 matches, offset 100 and limit 50 give rows 100 to 119.
  const PageRange range = pageRange(page, kept.size());
  const CalendarIndex index = eventCalendarIndex(store);
  // Rows are written straight to text: a page of a long listing builds no tree of them.
  std::string rows = "[";
  for (std::size_t i = range.begin; i < range.end; ++i) {
    if (i > range.begin) rows += ',';
    appendSummaryRow(rows, listing->events[kept[i]], index);
  }
  rows += ']';
  Json reply = Json::object();
  addPageKeys(reply, page, kept.size(), range.end - range.begin);
  reply["range"] = Json{{"start", localDateTimeText(window.start)}, {"end", localDateTimeText(window.end)}};
  return withSerialisedMember(reply, "events", rows);
}

Json getEvent(EventStore& store, const Params& params) {
  const auto id = params.string("event_id");
  if (!id) throw invalidArgs("event_id is required");
  return eventRow(resolveEvent(store, *id), eventCalendarIndex(store), true);
}

}  // namespace mirl
