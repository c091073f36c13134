// Reminder listings kept between pages: the store is read once while it stays unchanged, every
// page answers what a listing worked out afresh answers, and any change is seen by the next page.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "reminder_fixture.h"
#include "reminders/reminder_fetch.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::params;

// The real store, counting its reminder fetches.
class CountingStore : public VdirEventStore {
 public:
  using VdirEventStore::VdirEventStore;
  std::atomic<int> fetches{0};
  std::vector<Reminder> reminders(ReminderStatus status,
                                  const std::optional<std::vector<std::string>>& calendarIds) override {
    ++fetches;
    return VdirEventStore::reminders(status, calendarIds);
  }
};

struct ReminderListing : test::ReminderFixture {
  CountingStore counted{root};
  ReminderListingCache cache;

  void SetUp() override {
    for (int n = 1; n <= 7; ++n) {
      char uid[48];
      std::snprintf(uid, sizeof uid, "00000000-0000-0000-0000-%012d", n);
      // Due on days in reverse of their numbers, so that the order is the listing's own work.
      writeTodo(uid, "SUMMARY:todo " + std::to_string(n) + "\r\nDUE;VALUE=DATE:202405" +
                         std::to_string(20 - n) + "\r\n" + (n == 7 ? "STATUS:COMPLETED\r\n" : ""));
    }
  }
  json page(json p) { return listReminders(counted, cache, params(std::move(p))); }
  json fresh(json p) { return listReminders(counted, params(std::move(p))); }
};

TEST_F(ReminderListing, PagesReadTheStoreOnceAndAnswerAsAFreshListing) {
  for (const json& query : {json{{"limit", 2}}, json{{"limit", 2}, {"offset", 2}}, json{{"limit", 2}, {"offset", 4}},
                            json{{"limit", 2}, {"offset", 40}}}) {
    EXPECT_EQ(page(query), fresh(query)) << query;
  }
  EXPECT_EQ(page({{"limit", 2}, {"offset", 4}})["reminders"][0]["title"], "todo 2");
  const int fetchesBefore = counted.fetches.load();
  for (int offset = 0; offset < 6; offset += 2) page({{"limit", 2}, {"offset", offset}});
  EXPECT_EQ(counted.fetches.load(), fetchesBefore) << "later pages cost only their rows";
  EXPECT_EQ(cache.holdings().listings, 1u);
  EXPECT_EQ(cache.holdings().occurrences, 6u);
}

TEST_F(ReminderListing, FiltersAndStatusesAreListingsOfTheirOwn) {
  const json cases[] = {json{{"status", "all"}}, json{{"status", "completed"}}, json{{"query", "TODO 3"}},
                        json{{"due_after", "2024-05-15"}}, json{{"due_before", "2024-05-15"}},
                        json{{"list_id", reminders.id}}};
  for (const json& query : cases) EXPECT_EQ(page(query), fresh(query)) << query;
  EXPECT_EQ(page({{"status", "completed"}})["total"], 1);
  EXPECT_EQ(page({{"query", "todo 3"}})["total"], 1);
  EXPECT_EQ(cache.holdings().listings, std::size(cases));
}

TEST_F(ReminderListing, AChangeByAnotherProgramIsSeenByTheNextPage) {
  EXPECT_EQ(page({})["total"], 6);
  writeTodo("00000000-0000-0000-0000-000000000099", "SUMMARY:first of all\r\nDUE;VALUE=DATE:20240401\r\n");
  const json after = page({{"limit", 1}});
  EXPECT_EQ(after["total"], 7);
  EXPECT_EQ(after["reminders"][0]["title"], "first of all");
  EXPECT_EQ(after, fresh({{"limit", 1}}));
  EXPECT_EQ(cache.holdings().listings, 1u) << "the listing of the older generation is dropped";
}

}  // namespace
}  // namespace mirl
