#include "calendar/event_listing.h"

#include <algorithm>

#include "bridge/helper_error.h"
#include "calendar/event_fetch.h"
#include "calendar/event_rows.h"
#include "calendar/paging.h"
#include "calendar/text_folding.h"

namespace mirl {
namespace {

bool declinedByMe(const Event& event) {
  for (const Participant& p : event.attendees) {
    if (p.isCurrentUser) return p.status == ParticipantStatus::declined;
  }
  return false;
}

struct Listed {
  Event event;
  std::string id;
};

}  // namespace

Json listEvents(EventStore& store, const Params& params) {
  const EventWindow window = eventWindow(params);
  const auto query = params.string("query");
  const bool includeDeclined = params.boolean("include_declined").value_or(false);
  const auto calendars = eventCalendars(store, params);
  std::vector<Event> events = fetchEvents(store, window.start, window.end, calendars);
  const std::string folded = query ? foldedForMatching(*query) : std::string();
  std::vector<Listed> kept;
  for (Event& e : events) {
    if (query && !matchesQuery(e, folded)) continue;
    if (!includeDeclined && declinedByMe(e)) continue;
    std::string id = eventIdOf(e);
    kept.push_back({std::move(e), std::move(id)});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Listed& a, const Listed& b) {
    const Instant sa = a.event.start.value_or(Instant::min());
    const Instant sb = b.event.start.value_or(Instant::min());
    if (sa != sb) return sa < sb;
    if (a.event.title != b.event.title) return a.event.title < b.event.title;
    return a.id < b.id;
  });
  const Page page = readPage(params);
  const PageRange range = pageRange(page, kept.size());
  const CalendarIndex index = eventCalendarIndex(store);
  Json rows = Json::array();
  for (std::size_t i = range.begin; i < range.end; ++i) rows.push_back(eventRow(kept[i].event, index, false));
  Json reply{{"events", std::move(rows)}};
  addPageKeys(reply, page, kept.size(), range.end - range.begin);
  reply["range"] = Json{{"start", localDateTimeText(window.start)}, {"end", localDateTimeText(window.end)}};
  return reply;
}

Json getEvent(EventStore& store, const Params& params) {
  const auto id = params.string("event_id");
  if (!id) throw invalidArgs("event_id is required");
  return eventRow(resolveEvent(store, *id), eventCalendarIndex(store), true);
}

}  // namespace mirl
