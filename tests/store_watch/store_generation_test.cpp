// The store's generation holds while nothing changed and moves when another program or this
// process changes the tree; without the kernel's reports it moves on every call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../calendar/tree_fixture.h"
#include "bridge/dates.h"
#include "helper_process.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// The parse result is dereferenced unchecked, so the text has to be a date that parseDate accepts.
Instant at(const char* text) { return *parseDate(text); }

TEST(StoreGeneration, HoldsWhileNothingChangesAndMovesOnEveryChange) {
  test::TempDir temp;
  // The test makes no calendar folder itself; the at(0) below throws unless the store still offers
  // at least one event calendar here.
  VdirEventStore store(temp.path() / "calendars");
  const Calendar calendar = store.calendars(EntityType::event).at(0);
  const fs::path folder = test::calendarFolder(temp.path() / "calendars", calendar.id);
  ASSERT_FALSE(folder.empty());

  const std::uint64_t first = store.generation();
  EXPECT_EQ(store.generation(), first);
  EXPECT_TRUE(store.events(at("2024-05-01T00:00:00Z"), at("2024-06-01T00:00:00Z"), std::nullopt, 100).empty());
  EXPECT_EQ(store.generation(), first) << "a read changed the generation";

  // From here each change is compared with the number read just before it, and a second read
  // checks that the new number holds.
  test::writeText(folder / "other.ics", test::icsWith("VEVENT", "other"));
  const std::uint64_t second = store.generation();
  EXPECT_NE(second, first) << "another program's file went unnoticed";
  EXPECT_EQ(store.generation(), second);

  Event made;
  made.calendarId = calendar.id;
  made.title = "Ours";
  made.start = at("2024-05-02T10:00:00Z");
  made.end = at("2024-05-02T11:00:00Z");
  store.saveEvent(made, Span::thisEvent);
  const std::uint64_t third = store.generation();
  EXPECT_NE(third, second) << "this process's write went unnoticed";
  EXPECT_EQ(store.generation(), third);
  // The count of 1 is the event saved above; other.ics must add nothing to the May 2024 window.
  EXPECT_EQ(store.events(at("2024-05-01T00:00:00Z"), at("2024-06-01T00:00:00Z"), std::nullopt, 100).size(), 1u);
}

TEST(StoreGeneration, WithoutTheKernelsReportsEveryCallGivesANewNumber) {
  test::TempDir temp;
  ::setenv("MIRL_FOLDER_WATCH", "off", 1);
  // The variable is set only while the constructor runs, so the store has to take the setting in
  // there; later tests in this process keep their reports.
  VdirEventStore store(temp.path() / "calendars");
  ::unsetenv("MIRL_FOLDER_WATCH");
  EXPECT_NE(store.generation(), store.generation());
}

}  // namespace
}  // namespace mirl
