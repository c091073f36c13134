// Listings reused between requests: the same replies as a listing worked out afresh, the store
// read once while its generation holds, anew after any change, and a bounded cache.
#include <gtest/gtest.h>

#include <atomic>

#include "bridge/dates.h"
#include "calendar/event_export.h"
#include "calendar/event_listing.h"
#include "event_fixture.h"
#include "fake_event_store.h"

namespace mirl {
namespace {

using test::FakeEventStore;

// A store whose generation moves only when the test says the store changed.
class SteadyStore : public FakeEventStore {
 public:
  // Counts reads that reach the store. Tests compare the value before and after a request, so a
  // listing taken from the cache shows up as an unchanged count.
  std::atomic<int> reads{0};
  // Saving an event does not move this, so a test can change the store and still have the kept
  // listing count as current until it increments the value itself.
  std::uint64_t currentGeneration = 1;

  std::vector<Event> events(Instant start, Instant end, const std::optional<std::vector<std::string>>& ids,
                            std::size_t limit) override {
    ++reads;
    return FakeEventStore::events(start, end, ids, limit);
  }
  std::uint64_t generation() override { return currentGeneration; }
};

// The parse result is dereferenced unchecked, so the text must be a date that parseDate accepts.
Instant at(const char* text) { return *parseDate(text); }

// Takes its first argument by value, so a shared window stays unchanged. A key present in both
// takes its value from `more`.
Json with(Json params, const Json& more) {
  params.update(more);
  return params;
}

Event event(const std::string& calendar, const std::string& title, const char* start) {
  Event e;
  e.calendarId = calendar;
  e.title = title;
  e.start = at(start);
  e.end = *e.start + std::chrono::hours(1);
  return e;
}

// GoogleTest builds a new fixture for each test, so the read count, the generation and the cache
// start afresh every time.
struct ListingCacheTest : ::testing::Test {
  // Declared ahead of the store and the cache, so the zone is set before they are built and before
  // SetUp turns wall-clock texts into instants.
  test::ZoneScope zone{"Europe/Paris"};
  SteadyStore store;
  ListingCache cache;

  void SetUp() override {
    store.addSource("S", "Local");
    // The same address appears below as the attendee who declined.
    store.addSource("S-OWNED", "Mine").ownerAddress = "mailto:me@example.org";
    store.addCalendar("A", "Work", "S");
    store.addCalendar("B", "Home", "S-OWNED");
    // Equal starts ordered by title, then id; a weekly series; a declined invitation.
    store.saveEvent(event("A", "Zeta", "2025-03-03T09:00:00"), Span::thisEvent);
    store.saveEvent(event("B", "Alpha", "2025-03-03T09:00:00"), Span::thisEvent);
    store.saveEvent(event("A", "Alpha", "2025-03-03T09:00:00"), Span::thisEvent);
    Event weekly = event("A", "Café weekly", "2025-03-04T10:00:00");
    RecurrenceRule sixWeeks;
    sixWeeks.frequency = Frequency::weekly;
    // Six weeks from 4 March end on 8 April, so a window over March and April holds the whole
    // series, while one from 3 to 16 March holds only the 4th and the 11th.
    sixWeeks.count = 6;
    weekly.rules.push_back(sixWeeks);
    store.saveEvent(weekly, Span::thisEvent);
    Event declined = event("B", "Declined", "2025-03-05T11:00:00");
    declined.attendees.push_back(Participant{"Me", "mailto:me@example.org", ParticipantStatus::declined, true});
    store.saveEvent(declined, Span::thisEvent);
    store.saveEvent(event("B", "Notes cafe", "2025-03-10T08:00:00"), Span::thisEvent);
  }

  // The text of the reply, as it goes out.
  std::string listText(Json params) { return listEvents(store, cache, Params(std::move(params))).text; }
  Json list(Json params) { return Json::parse(listText(std::move(params))); }
  // The reply a cache that never saw the store gives: the listing worked out afresh.
  std::string fresh(Json params) {
    // A new cache has nothing to reuse, so this call reads the store too and raises its read
    // count.
    ListingCache empty;
    return listEvents(store, empty, Params(std::move(params))).text;
  }
};

TEST_F(ListingCacheTest, PagesOfOneListingReadTheStoreOnceAndReplyAsAFreshListing) {
  const Json window{{"start", "2025-03-01"}, {"end", "2025-04-30"}};
  // All share one window and differ only in paging, query or declined filter. Ten events are
  // listed by default, so offset 9 with limit 3 leaves a single row and offset 40 lies past the
  // end.
  const std::vector<Json> requests{
      window,
      with(window, Json{{"limit", 2}}),
      with(window, Json{{"limit", 2}, {"offset", 2}}),
      with(window, Json{{"limit", 3}, {"offset", 9}}),
      with(window, Json{{"offset", 40}}),
      with(window, Json{{"include_declined", true}, {"limit", 4}, {"offset", 1}}),
      with(window, Json{{"query", "CAFE"}}),
      with(window, Json{{"query", "cafe"}, {"include_declined", true}, {"limit", 1}, {"offset", 1}}),
  };
  // Fills the cache, so that every request in the loop can be answered without a read.
  list(window);
  for (const Json& params : requests) {
    // Taken anew on each pass, because the fresh listing at the end of the previous pass has read
    // the store as well.
    const int before = store.reads;
    const std::string warm = listText(params);
    EXPECT_EQ(store.reads, before) << params;
    EXPECT_EQ(warm, fresh(params)) << params;
  }
  const Json all = list(with(window, Json{{"include_declined", true}}));
  // Three single events on 3 March, six weekly occurrences, the declined invitation and the notes
  // make 11. The assertion stops the test here if rows are lacking, since the next lines index
  // them.
  ASSERT_EQ(all["total"], 11);
  EXPECT_EQ(all["events"][0]["title"], "Alpha");
  EXPECT_EQ(all["events"][0]["calendar_id"], "B");  // same start and title: by event id, EV-2 first
  EXPECT_EQ(all["events"][2]["title"], "Zeta");
  EXPECT_EQ(list(window)["total"], 10);
}

TEST_F(ListingCacheTest, AnyChangeOfTheStoreOrTheClockIsSeenByTheNextPage) {
  const Json page{{"start", "2025-03-01"}, {"end", "2025-04-30"}, {"limit", 2}, {"offset", 0}};
  const int before = list(page)["total"];
  // Starts before everything SetUp saved, so it must become the first row once the listing is
  // worked out again.
  store.saveEvent(event("A", "Added", "2025-03-01T07:00:00"), Span::thisEvent);
  EXPECT_EQ(list(page)["total"], before) << "the generation held, so the kept listing is used";
  ++store.currentGeneration;
  const Json changed = list(page);
  EXPECT_EQ(changed["total"], before + 1);
  EXPECT_EQ(changed["events"][0]["title"], "Added");
  EXPECT_EQ(cache.holdings().listings, 1u) << "listings of an older generation are dropped";

  const int reads = store.reads;
  // Changes the clock while store and generation stay as they were, so only the zone can cause the
  // new read.
  const test::ZoneScope newYork("America/New_York");
  const std::string elsewhere = listText(page);
  // Checked before the comparison below, whose fresh listing adds a read of its own.
  EXPECT_EQ(store.reads, reads + 1) << "times worked out on another clock are not reused";
  EXPECT_EQ(elsewhere, fresh(page));
}

TEST_F(ListingCacheTest, AStoreThatCannotTellWhetherItChangedHasNothingKept) {
  FakeEventStore uncertain;  // a new generation on every call
  uncertain.addSource("S", "Local");
  uncertain.addCalendar("A", "Work", "S");
  uncertain.saveEvent(event("A", "Once", "2025-03-03T09:00:00"), Span::thisEvent);
  const Params params(Json{{"start", "2025-03-01"}, {"end", "2025-03-31"}});
  EXPECT_EQ(Json::parse(listEvents(uncertain, cache, params).text)["total"], 1);
  uncertain.saveEvent(event("A", "Twice", "2025-03-04T09:00:00"), Span::thisEvent);
  EXPECT_EQ(Json::parse(listEvents(uncertain, cache, params).text)["total"], 2);
  EXPECT_EQ(cache.holdings().listings, 0u);
}

TEST_F(ListingCacheTest, WindowsAndCalendarsAreListingsOfTheirOwn) {
  const Json march{{"start", "2025-03-01"}, {"end", "2025-03-31"}};
  list(march);
  const std::vector<Json> others{
      Json{{"start", "2025-03-01"}, {"end", "2025-03-30"}},
      with(march, Json{{"calendar", "A"}}),
      with(march, Json{{"calendar_ids", {"A", "B"}}}),
      with(march, Json{{"calendar_ids", {"B", "A"}}}),
  };
  for (const Json& params : others) {
    const int reads = store.reads;
    EXPECT_EQ(listText(params), fresh(params)) << params;
    EXPECT_GT(store.reads, reads) << params;
  }
}

TEST_F(ListingCacheTest, TheExportOfAWindowUsesTheListingAndKeepsItsOrder) {
  const Json fortnight{{"start", "2025-03-03"}, {"end", "2025-03-16"}, {"occurrence_only", true}};
  // Lists the same days without `occurrence_only`. The export that follows adds no read, so that
  // parameter does not keep it from using this listing.
  list(Json{{"start", "2025-03-03"}, {"end", "2025-03-16"}});
  const int reads = store.reads;
  Json warm = exportEvents(store, cache, Params(fortnight));
  EXPECT_EQ(store.reads, reads);
  ListingCache empty;
  Json cold = exportEvents(store, empty, Params(fortnight));
  // DTSTAMP is the time of the export; the rest is the same text.
  const auto stampless = [](Json reply) {
    std::string ics = reply["ics"];
    for (std::size_t at = ics.find("DTSTAMP:"); at != std::string::npos; at = ics.find("DTSTAMP:", at + 1)) {
      // Erases from the property name up to its line break and leaves the break, so both texts
      // keep the same number of lines.
      ics.erase(at, ics.find("\r\n", at) - at);
    }
    reply["ics"] = ics;
    return reply;
  };
  EXPECT_EQ(stampless(warm), stampless(cold));
  // Three events on 3 March, the weekly ones on the 4th and 11th, the declined one on the 5th and
  // the notes on the 10th: the export counts the declined invitation, which a plain listing leaves
  // out.
  EXPECT_EQ(warm["count"], 7);
}

// The events are default-constructed, since the bounds tests depend only on how many there are.
Listing listingOf(std::size_t occurrences) {
  Listing listing;
  listing.events.resize(occurrences);
  return listing;
}

// Each day gives a different one-hour window, for example hours 48 to 49 for day 2, so keys differ
// by day unless a test changes the generation.
ListingKey keyOf(int day, std::uint64_t generation = 1) {
  return {Instant{} + std::chrono::hours(24 * day), Instant{} + std::chrono::hours(24 * day + 1), std::nullopt,
          "Europe/Paris 3600 7200", generation};
}

TEST(ListingCacheBounds, KeepsListingsWithinTheMemoryBudgetTheMostRecentlyUsedFirst) {
  // Room for 100 occurrences' worth: three listings of 30 fit, a fourth does not.
  const std::size_t budget = approximateBytes(listingOf(100));
  ListingCache cache(budget);
  for (int day = 0; day < 3; ++day) cache.keep(keyOf(day), std::make_shared<Listing>(listingOf(30)));
  // A find also renews a listing's place: from most to least recently used the order is now 0, 2,
  // 1, which makes day 1 the next to go.
  ASSERT_NE(cache.find(keyOf(0)), nullptr);  // now the most recently used
  cache.keep(keyOf(3), std::make_shared<Listing>(listingOf(30)));
  EXPECT_EQ(cache.find(keyOf(1)), nullptr) << "the least recently used gives way";
  EXPECT_NE(cache.find(keyOf(0)), nullptr);
  cache.keep(keyOf(4), std::make_shared<Listing>(listingOf(60)));  // 30 + 30 + 60 > 100
  // Days 2 and 3 both had to go: 150 falls to 120, then to 90. Day 0 stays because the find just
  // above renewed it.
  EXPECT_EQ(cache.holdings().listings, 2u);
  EXPECT_EQ(cache.holdings().occurrences, 90u);
  cache.keep(keyOf(5), std::make_shared<Listing>(listingOf(101)));
  EXPECT_EQ(cache.find(keyOf(5)), nullptr) << "a listing over the budget alone is not kept";
  // The oversized listing was turned away without pushing out those already held.
  EXPECT_NE(cache.find(keyOf(4)), nullptr);
  const ListingCacheHoldings held = cache.holdings();
  EXPECT_GT(held.bytes, 90 * sizeof(Event));
  EXPECT_LE(held.bytes, budget);
  EXPECT_EQ(held.budget, budget);
  // The two failed finds, for days 1 and 5. The holdings were copied before the find below, so
  // that one is not counted.
  EXPECT_EQ(held.misses, 2u);
  EXPECT_EQ(cache.find(keyOf(4, 2)), nullptr);
  EXPECT_EQ(cache.holdings().listings, 0u) << "another generation drops what the last one left";
}

TEST(ListingCacheBounds, ManySmallListingsStopAtTheMostListings) {
  // The budget of 2^30 bytes is far above what three one-event listings take, so only the limit of
  // two listings can push one out.
  KeptListings<ListingKey, Listing> cache(std::size_t{1} << 30, 2);
  for (int day = 0; day < 3; ++day) cache.keep(keyOf(day), std::make_shared<Listing>(listingOf(1)));
  EXPECT_EQ(cache.holdings().listings, 2u);
  EXPECT_EQ(cache.find(keyOf(0)), nullptr) << "the least recently used gives way";
  EXPECT_NE(cache.find(keyOf(2)), nullptr);
}

}  // namespace
}  // namespace mirl
