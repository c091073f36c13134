// The vdir store itself: first use, hand-made collections, atomic changes, refusals, ids.
#include <gtest/gtest.h>

#include <set>

#include "helper_process.h"
#include "platform/linux/calendar_store/vdir_event_store.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using test::makeAccount;
using test::makeCalendar;
using test::writeText;

// Keeps the order the store returned, so the tests that use it also check the sorting.
std::vector<std::string> titles(const std::vector<Calendar>& calendars) {
  std::vector<std::string> found;
  for (const Calendar& c : calendars) found.push_back(c.title);
  return found;
}

// Every entry under `root`, hidden ones included, relative to it.
std::set<std::string> entriesUnder(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Paths relative to the root, so two snapshots can be compared directly. The refusal tests
    // take one before and one after to show that nothing was created, removed or renamed; contents
    // are not compared.
    found.insert(fs::relative(entry.path(), root).string());
  }
  return found;
}

// The folder `root` is only named here, not created, so a test decides whether the store meets an
// empty place or a tree made by hand. `temp` must be declared first, as `root` is built from its
// path.
struct VdirStore : ::testing::Test {
  test::TempDir temp;
  fs::path root = temp.path() / "calendars";
};

TEST_F(VdirStore, FirstUseMakesANewMacOnce) {
  {
    // The inner scope ends this store before the second one opens, so the second can know only
    // what is on disk.
    VdirEventStore store(root);
    const auto sources = store.sources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].title, "On My Mac");
    EXPECT_EQ(sources[0].type, SourceType::local);
    const auto events = store.calendars(EntityType::event);
    const auto lists = store.calendars(EntityType::reminder);
    EXPECT_EQ(titles(events), std::vector<std::string>{"Calendar"});
    EXPECT_EQ(titles(lists), std::vector<std::string>{"Reminders"});
    // Asserted first because the lines below dereference the default.
    ASSERT_TRUE(store.defaultCalendar(EntityType::event));
    EXPECT_EQ(store.defaultCalendar(EntityType::event)->id, events[0].id);
    EXPECT_EQ(store.defaultCalendar(EntityType::reminder)->id, lists[0].id);
    EXPECT_TRUE(events[0].writable);
    EXPECT_FALSE(events[0].immutable);
    ASSERT_TRUE(events[0].source);
    EXPECT_EQ(events[0].source->id, sources[0].id);
  }
  // Opening the same tree again must find the seeded account and calendar and not add a second
  // set.
  VdirEventStore again(root);
  EXPECT_EQ(again.sources().size(), 1u);
  EXPECT_EQ(again.calendars(EntityType::event).size(), 1u);
  // Nothing but the tree itself is left in the data root.
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    EXPECT_EQ(entry.path().filename(), "calendars");
  }
}

TEST_F(VdirStore, ReadsCollectionsOtherProgramsMade) {
  // As vdirsyncer leaves them: no metadata of ours, only displayname and color.
  const fs::path account = root / "personal";
  // Both files end in a newline, which must not become part of the title or spoil the colour.
  makeCalendar(account, "work", "Work\n", "#ff0000\n");
  writeText(account / "work" / "a.ics", test::icsWith("VEVENT", "a"));
  // No display name, so the folder name serves as title. Of the eight colour digits the last two
  // are alpha, and green is still read as FF.
  makeCalendar(account, "tasks", "", "#00FF0080");  // CalDAV servers add alpha
  writeText(account / "tasks" / "t.ics", test::icsWith("VTODO", "t"));
  // Neither its colour nor its item can be read. The calendar must be listed all the same, without
  // a colour.
  makeCalendar(account, "broken", "Broken", "not a colour");
  writeText(account / "broken" / "x.ics", "this is not iCalendar");
  writeText(account / "stray.txt", "a file, not a collection");

  VdirEventStore store(root);
  const auto events = store.calendars(EntityType::event);
  // In order of title, not of creation: "work" was made first.
  ASSERT_EQ(titles(events), (std::vector<std::string>{"Broken", "Work"}));
  EXPECT_FALSE(events[0].color);
  ASSERT_TRUE(events[1].color);
  EXPECT_DOUBLE_EQ(events[1].color->red, 1.0);
  EXPECT_EQ(events[1].type, CalendarType::local);
  const auto lists = store.calendars(EntityType::reminder);
  // Nothing in the folder says it holds reminders; the VTODO in its item file decides that.
  ASSERT_EQ(titles(lists), std::vector<std::string>{"tasks"});
  EXPECT_DOUBLE_EQ(lists[0].color->green, 1.0);
  ASSERT_EQ(store.sources().size(), 1u);
  // Without account metadata the folder name is the title of the source.
  EXPECT_EQ(store.sources()[0].title, "personal");
  // Ids are stable from one reading to the next, and not the folder names.
  EXPECT_EQ(VdirEventStore(root).calendars(EntityType::event)[1].id, events[1].id);
  EXPECT_NE(events[1].id, "work");
  // The store was not seeded over them, and did not write into them.
  EXPECT_FALSE(fs::exists(account / "work" / ".mirl-calendar.json"));
}

TEST_F(VdirStore, CreatedCalendarAppearsWholeInVdirsyncerLayout) {
  VdirEventStore store(root);
  const std::string local = store.sources()[0].id;
  // The green part, 0.584 × 255 = 148.92, rounds to 149, which is 95 in hex, so the file must read
  // #FF9500.
  const Calendar made = store.createCalendar({EntityType::reminder, "Groceries", Rgb{1, 0.584, 0, 1}, local});
  const auto lists = store.calendars(EntityType::reminder);
  // The list made on first use and the new one.
  ASSERT_EQ(lists.size(), 2u);
  // Searches the whole tree for a folder named after the id, and gives an empty path when there is
  // none, which the assertion below turns into a clear failure.
  const fs::path folder = [&] {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path().filename() == made.id) return entry.path();
    }
    return fs::path();
  }();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(test::readText(folder / "displayname"), "Groceries");
  EXPECT_EQ(test::readText(folder / "color"), "#FF9500");
  // No staging or temporary files are left behind.
  for (const std::string& entry : entriesUnder(root)) {
    EXPECT_EQ(entry.find(".new-"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(".tmp-"), std::string::npos) << entry;
  }
}

TEST_F(VdirStore, RefusesWhatARealStoreRefuses) {
  // The account's type decides what its calendars may do. The calendars in the first two accounts
  // have no metadata of their own, so they take everything from it.
  makeAccount(root, "a-sub", {{"id", "SUB"}, {"title", "Subscribed"}, {"type", "subscribed"}});
  makeCalendar(root / "a-sub", "holidays", "Holidays", "");
  makeAccount(root, "a-bday", {{"id", "BDAY"}, {"title", "Other"}, {"type", "birthdays"}});
  makeCalendar(root / "a-bday", "birthdays", "Birthdays", "");
  // "takes" limits this account to events, so a reminder list is refused below while an event
  // calendar is accepted.
  makeAccount(root, "a-ex", {{"id", "EX"}, {"title", "Exchange"}, {"type", "exchange"}, {"takes", {"event"}}});
  // Refused for a reason of its own: the account allows changes, but this calendar is marked as
  // not writable.
  makeCalendar(root / "a-ex", "shared", "Shared", "", {{"id", "SHARED"}, {"writable", false}});
  VdirEventStore store(root);

  const auto byTitle = [&](const std::string& title) {
    for (const Calendar& c : store.calendars(EntityType::event)) {
      if (c.title == title) return c;
    }
    // Throws instead of returning an empty calendar, so a missing title fails at once and not in a
    // later comparison.
    throw std::runtime_error("no calendar " + title);
  };
  const Calendar holidays = byTitle("Holidays");
  const Calendar birthdays = byTitle("Birthdays");
  EXPECT_EQ(holidays.type, CalendarType::subscription);
  EXPECT_TRUE(holidays.subscribed);
  EXPECT_FALSE(holidays.writable);
  EXPECT_EQ(birthdays.type, CalendarType::birthday);
  EXPECT_TRUE(birthdays.immutable);
  EXPECT_EQ(byTitle("Shared").type, CalendarType::exchange);

  // Taken before the refusals and compared after them: a refused call must not leave so much as a
  // staging folder behind.
  const auto before = entriesUnder(root);
  EXPECT_THROW(store.createCalendar({EntityType::event, "x", std::nullopt, "SUB"}), StoreRefusal);
  EXPECT_THROW(store.createCalendar({EntityType::event, "x", std::nullopt, "BDAY"}), StoreRefusal);
  EXPECT_THROW(store.createCalendar({EntityType::reminder, "x", std::nullopt, "EX"}), StoreRefusal);
  // No account has this id.
  EXPECT_THROW(store.createCalendar({EntityType::event, "x", std::nullopt, "NOPE"}), StoreRefusal);
  EXPECT_THROW(store.updateCalendar(holidays.id, {"x", std::nullopt}), StoreRefusal);
  EXPECT_THROW(store.updateCalendar("SHARED", {"x", std::nullopt}), StoreRefusal);
  EXPECT_THROW(store.removeCalendar(birthdays.id), StoreRefusal);
  EXPECT_EQ(entriesUnder(root), before);
  // An unsubscribe is allowed.
  store.removeCalendar(holidays.id);
  EXPECT_FALSE(fs::exists(root / "a-sub" / "holidays"));
  // The same account that refused a reminder list takes an event calendar, which gets the
  // account's type.
  EXPECT_EQ(store.createCalendar({EntityType::event, "Mine", std::nullopt, "EX"}).type, CalendarType::exchange);
}

TEST_F(VdirStore, IdsThatAreNotCalendarsNeverReachTheDisk) {
  VdirEventStore store(root);
  const Calendar made = store.createCalendar({EntityType::event, "Keep", std::nullopt, store.sources()[0].id});
  // The account made on first use has its id as folder name, so the path can be built from the
  // source.
  const fs::path account = root / store.sources()[0].id;
  makeCalendar(account, "handmade", "Hand", "");
  const auto before = entriesUnder(root);
  // Empty and dot names, paths that climb out or go deeper, an absolute path, and two names that
  // do exist on disk but are no calendar ids: the folder "handmade" and the account. Joined to a
  // path, several of these would reach real folders.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "../..", "handmade", store.sources()[0].id,
                               "../" + made.id, made.id + "/displayname", "/tmp"}) {
    EXPECT_THROW(store.removeCalendar(id), StoreRefusal) << id;
    EXPECT_THROW(store.updateCalendar(id, {"x", std::nullopt}), StoreRefusal) << id;
  }
  // After both calls for every id the tree must hold the same entries, the real calendar included.
  EXPECT_EQ(entriesUnder(root), before);
  EXPECT_TRUE(fs::exists(temp.path()));
}

TEST_F(VdirStore, RemovalTakesEverythingAndAnInterruptedOneLeavesNoHalfCalendar) {
  VdirEventStore store(root);
  const std::string local = store.sources()[0].id;
  const Calendar made = store.createCalendar({EntityType::event, "Trip", std::nullopt, local});
  // Gives the calendar contents, so the removal has to take a folder that is not empty.
  writeText(root / local / made.id / "e1.ics", test::icsWith("VEVENT", "e1"));
  writeText(root / local / made.id / "e2.ics", test::icsWith("VEVENT", "e2"));
  store.removeCalendar(made.id);
  EXPECT_FALSE(fs::exists(root / local / made.id));
  for (const std::string& entry : entriesUnder(root)) EXPECT_EQ(entry.find(".trash-"), std::string::npos);

  // What a crash after the rename leaves: a hidden trash folder, never listed, swept next time.
  const std::string trash = ".trash-0F6E7C1A-2B3D-4E5F-8091-A2B3C4D5E6F7";
  // The metadata is complete, so only the folder's name can keep it out of the listing.
  makeCalendar(root / local, trash, "Half gone", "", {{"id", "HALF"}, {"entity", "event"}});
  writeText(root / local / trash / "e.ics", test::icsWith("VEVENT", "e"));
  // What a crash during creation leaves: a hidden staging folder, never listed.
  makeCalendar(root / local, ".new-5678", "Half made", "", {{"id", "NEW"}, {"entity", "event"}});
  VdirEventStore later(root);
  // Neither "Half gone" nor "Half made" may appear, although both folders look like calendars
  // inside.
  EXPECT_EQ(titles(later.calendars(EntityType::event)), std::vector<std::string>{"Calendar"});
  EXPECT_FALSE(fs::exists(root / local / trash));
}

TEST_F(VdirStore, DefaultsFollowTheIdNotAStaleOrHostileFolderHint) {
  VdirEventStore store(root);
  const Calendar seeded = *store.defaultCalendar(EntityType::event);
  const std::string local = store.sources()[0].id;
  const Calendar other = store.createCalendar({EntityType::event, "Other", std::nullopt, local});
  // Overwrites the defaults file behind the store's back. The entry may be an object with folder
  // hints or just an id, and the store must take up each new version on its next question.
  const auto recordDefault = [&](const nlohmann::json& entry) {
    writeText(root / ".mirl-defaults.json", nlohmann::json{{"event", entry}}.dump());
  };
  // A hint that points at another calendar, or outside the tree, is not believed.
  recordDefault({{"id", seeded.id}, {"account_folder", local}, {"calendar_folder", other.id}});
  // The id and the folder hint disagree here, and the id wins.
  EXPECT_EQ(store.defaultCalendar(EntityType::event)->id, seeded.id);
  recordDefault({{"id", seeded.id}, {"account_folder", ".."}, {"calendar_folder", ".."}});
  // Both hints climb out of the tree. The calendar is still found by its id.
  EXPECT_EQ(store.defaultCalendar(EntityType::event)->id, seeded.id);
  recordDefault(other.id);  // a bare id, as a person may write it
  EXPECT_EQ(store.defaultCalendar(EntityType::event)->id, other.id);
  // A reminder list is no default for events; a removed calendar is no default at all.
  recordDefault(store.calendars(EntityType::reminder)[0].id);
  // The list exists, but it is of the wrong kind. The answer is empty; the store does not fall
  // back to another calendar.
  EXPECT_FALSE(store.defaultCalendar(EntityType::event));
  recordDefault(other.id);
  store.removeCalendar(other.id);
  // The recorded id no longer matches any calendar, and again nothing takes its place.
  EXPECT_FALSE(store.defaultCalendar(EntityType::event));
}

TEST_F(VdirStore, UpdateRewritesTheVdirsyncerFiles) {
  VdirEventStore store(root);
  const Calendar c = store.calendars(EntityType::event)[0];
  const Calendar changed = store.updateCalendar(c.id, {"Renamed", Rgb{0, 0, 1, 1}});
  EXPECT_EQ(changed.title, "Renamed");
  // Listed again, so the check covers what was written and not just the object the update
  // returned.
  const Calendar read = store.calendars(EntityType::event)[0];
  EXPECT_EQ(read.title, "Renamed");
  ASSERT_TRUE(read.color);
  EXPECT_DOUBLE_EQ(read.color->blue, 1.0);
  // A new title must not change the id, which callers and the record of defaults hold on to.
  EXPECT_EQ(read.id, c.id);
}

}  // namespace
}  // namespace mirl
