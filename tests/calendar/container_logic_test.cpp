// Lookup, rows, ordering, colours and the change functions over an in-memory store.
#include <gtest/gtest.h>

#include "bridge/helper_error.h"
#include "calendar/colors.h"
#include "calendar/container_changes.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"
#include "fake_event_store.h"

namespace mirl {
namespace {

using test::FakeEventStore;

// Runs `call` and returns the HelperError it throws; fails the test when it throws none.
template <typename Call>
HelperError errorOf(Call call) {
  // Only HelperError is caught here; an exception of another type passes through to the calling
  // test.
  try {
    call();
  } catch (const HelperError& error) {
    return error;
  }
  // ADD_FAILURE records the failure without returning, so it can stand in a function that has a
  // result. The placeholder error below lets the caller's own comparisons still run.
  ADD_FAILURE() << "no HelperError thrown";
  return HelperError("none", "");
}

Params params(Json object) { return Params(std::move(object)); }

TEST(ParseHexColor, AcceptsAndRefuses) {
  // All four spellings come out as one value: the hash may be missing, spaces around the text are
  // dropped, and letter case does not matter.
  for (const char* good : {"#ff9500", "FF9500", "  #FF9500 ", "#Ff9500"}) {
    const Rgb c = parseHexColor(good);
    EXPECT_EQ(hexColor(c), "#FF9500") << good;
  }
  // "FF 950" has six characters like a good color, so counting them is not enough; each one must
  // be a hex digit. Short and eight-digit forms are refused, not expanded or cut.
  for (const char* bad : {"#FFF", "#FF950000", "##FF9500", "#GG9500", "", "#", "FF 950"}) {
    const HelperError e = errorOf([&] { parseHexColor(bad); });
    EXPECT_EQ(e.code, code::invalidArgs);
    EXPECT_EQ(e.message, std::string("color must be a hex color like #FF9500, got ") + bad);
  }
}

TEST(HexColor, RoundsHalvesUpClampsAndIgnoresAlpha) {
  EXPECT_EQ(hexColor(std::nullopt), std::nullopt);
  // Out-of-range channels are clamped: 1.2 becomes FF and -0.1 becomes 00. The alpha of 0.3 leaves
  // no trace in the text.
  EXPECT_EQ(hexColor(Rgb{0.5, 1.2, -0.1, 0.3}), "#80FF00");  // 127.5 rounds away from zero
  // 254.49 rounds down to 254, which is FE, so a change to rounding up would show here.
  EXPECT_EQ(hexColor(Rgb{1.0 / 255, 254.49 / 255, 0, 1}), "#01FE00");
}

// Two accounts, each with a calendar titled Work, plus others.
struct TwoAccounts : ::testing::Test {
  // Tests reach calendars by position in store.calendarList, so the order of the addCalendar calls
  // matters: 0 is C-1, 1 is C-2, 2 is C-3, 3 is the one with id Home, 4 is L-1. Add new ones at
  // the end.
  FakeEventStore store;
  void SetUp() override {
    store.addSource("S-ICLOUD", "iCloud", SourceType::caldav);
    store.addSource("S-LOCAL", "On My Mac");
    store.addCalendar("C-1", "Work", "S-ICLOUD");
    store.addCalendar("C-2", "Home", "S-LOCAL");
    store.addCalendar("C-3", "Work", "S-LOCAL");
    store.addCalendar("Home", "Holidays", "S-LOCAL");  // an id that is another one's name
    store.addCalendar("L-1", "Work", "S-LOCAL", EntityType::reminder);
  }
};

TEST_F(TwoAccounts, IdWinsOverAnotherCalendarsName) {
  // "Home" is both the id of Holidays and the title of C-2. The id match settles it, so no
  // ambiguity is reported.
  EXPECT_EQ(resolveContainer(store, EntityType::event, "Home", false).title, "Holidays");
}

TEST_F(TwoAccounts, SeveralNamedListsIdsWithAccountsUnlessWritableLeavesOne) {
  // Titles match without regard to case. L-1 is titled Work too but stays out of the message,
  // because it is a reminder list.
  const HelperError e = errorOf([&] { resolveContainer(store, EntityType::event, "work", false); });
  EXPECT_EQ(e.message,
            "Several calendars are named \"work\": C-1 (iCloud), C-3 (On My Mac). Pass the id instead.");
  // When a writable calendar is asked for, read-only C-1 drops out of the candidates, and C-3 is
  // left as the single match.
  store.calendarList[0].writable = false;
  EXPECT_EQ(resolveContainer(store, EntityType::event, "WORK", true).id, "C-3");
  // Accents are ignored as well as case, so "Wörk" finds "Work".
  EXPECT_EQ(resolveContainer(store, EntityType::reminder, "Wörk", false).id, "L-1");
}

TEST_F(TwoAccounts, SourcelessCandidateShowsQuestionMark) {
  store.calendarList[0].source.reset();
  const HelperError e = errorOf([&] { resolveContainer(store, EntityType::event, "Work", false); });
  EXPECT_EQ(e.message,
            "Several calendars are named \"Work\": C-1 (?), C-3 (On My Mac). Pass the id instead.");
}

TEST_F(TwoAccounts, ReadOnlyMessagesQuoteTitleForIdAndCallersTextForName) {
  // With both event calendars titled Work made read-only, a writable lookup by that name has no
  // candidate left, and the answer is the read-only message instead of the list of ids.
  store.calendarList[0].writable = false;
  store.calendarList[2].writable = false;
  EXPECT_EQ(errorOf([&] { resolveContainer(store, EntityType::event, "C-1", true); }).message,
            "The calendar \"Work\" is read-only; pick a writable one.");
  EXPECT_EQ(errorOf([&] { resolveContainer(store, EntityType::event, "wörk", true); }).message,
            "The calendar \"wörk\" is read-only; pick a writable one.");
  EXPECT_EQ(resolveContainer(store, EntityType::event, "C-1", false).id, "C-1");
}

TEST(ResolveContainer, UnknownNameListsFirstThirtyWritableTitles) {
  FakeEventStore store;
  store.addSource("S", "On My Mac");
  std::string expected;
  // There are 45 calendars against a cap of 30, so the expected text runs from Cal 0 to Cal 29. A
  // plain text sort would put Cal 10 before Cal 2 and break the match.
  for (int i = 0; i < 45; ++i) {
    store.addCalendar("C" + std::to_string(i), "Cal " + std::to_string(i), "S");
    if (i < 30) expected += (i ? ", " : "") + std::string("Cal ") + std::to_string(i);
  }
  EXPECT_EQ(errorOf([&] { resolveContainer(store, EntityType::event, "Nope", false); }).message,
            "No calendar named \"Nope\" on this Mac. Available: " + expected);
  // Read-only titles are left out of the hint, so only Cal 7 is offered.
  for (Calendar& c : store.calendarList) c.writable = false;
  store.calendarList[7].writable = true;
  EXPECT_EQ(errorOf([&] { resolveContainer(store, EntityType::event, "Nope", true); }).message,
            "No calendar named \"Nope\" on this Mac. Available: Cal 7");
  // With nothing to offer the message still ends in "Available: ", trailing space included.
  FakeEventStore empty;
  EXPECT_EQ(errorOf([&] { resolveContainer(empty, EntityType::reminder, "x", false); }).message,
            "No reminder list named \"x\" on this Mac. Available: ");
}

TEST_F(TwoAccounts, ContainerByIdNeverMatchesNames) {
  EXPECT_EQ(containerById(store, EntityType::event, "C-2").title, "Home");
  // Work is a title here and never an id, so the lookup fails outright instead of reporting
  // several matches.
  EXPECT_EQ(errorOf([&] { containerById(store, EntityType::event, "Work"); }).message,
            "No calendar with id Work on this Mac. Get ids from calendar.list.");
  // C-1 exists, but as an event calendar. Ids are looked up within the entity type, and the hint
  // names that type's own listing method.
  EXPECT_EQ(errorOf([&] { containerById(store, EntityType::reminder, "C-1"); }).message,
            "No reminder list with id C-1 on this Mac. Get ids from reminders.lists.");
}

TEST_F(TwoAccounts, ContainersSortBySourceThenTitleAndFilter) {
  store.addCalendar("C-0", "Zed", "");  // no source: sorts first, dropped by a source filter
  store.calendarList[1].writable = false;
  std::vector<std::string> ids;
  for (const Calendar& c : containers(store, EntityType::event, false, std::nullopt)) ids.push_back(c.id);
  // Within On My Mac the titles decide, not the ids: Holidays (id Home), Home (C-2), Work (C-3).
  // The iCloud calendar C-1 follows; a sort that ignored case would put iCloud ahead of On My Mac.
  EXPECT_EQ(ids, (std::vector<std::string>{"C-0", "Home", "C-2", "C-3", "C-1"}));
  ids.clear();
  for (const Calendar& c : containers(store, EntityType::event, true, "S-LOCAL")) ids.push_back(c.id);
  // C-2 is gone because it is read-only, C-1 because it belongs to the other source.
  EXPECT_EQ(ids, (std::vector<std::string>{"Home", "C-3"}));
  // An unknown source id gives an empty list, not an error.
  EXPECT_TRUE(containers(store, EntityType::event, false, "S-NONE").empty());
}

TEST_F(TwoAccounts, ContainerRowHasEveryKey) {
  store.defaultEvents = "C-3";
  // This is a copy, so the edits further down do not reach the store.
  Calendar c = store.calendarList[2];
  Json row = containerRow(store, c, EntityType::event);
  // The whole object is compared, so an extra key fails as surely as a missing one. An unset color
  // is written as null, not left out.
  EXPECT_EQ(row, (Json{{"id", "C-3"}, {"name", "Work"}, {"color", nullptr}, {"type", "local"},
                       {"writable", true}, {"is_default", true}, {"immutable", false},
                       {"subscribed", false},
                       {"source", {{"id", "S-LOCAL"}, {"name", "On My Mac"}, {"type", "local"}}}}));
  c.source.reset();
  c.color = Rgb{1, 0.5, 0, 1};
  c.type = CalendarType::birthday;
  // This overload takes the default's id from the caller instead of the store; with nullopt no row
  // is the default. Unlike color, a missing source drops its key.
  row = containerRow(c, std::nullopt);
  EXPECT_FALSE(row.contains("source"));
  EXPECT_EQ(row["color"], "#FF8000");
  EXPECT_EQ(row["type"], "birthday");
  EXPECT_EQ(row["is_default"], false);
}

TEST_F(TwoAccounts, SourcesListSortsByNameWithSortedIdsOfTheType) {
  store.addSource("S-EMPTY", "Birthdays", SourceType::birthdays);
  store.sourceList.back().isDelegate = true;
  const Json rows = sourcesList(store, EntityType::event);
  ASSERT_EQ(rows.size(), 3u);
  // A source without calendars still gets a row, with an empty array for its ids.
  EXPECT_EQ(rows[0], (Json{{"id", "S-EMPTY"}, {"name", "Birthdays"}, {"type", "birthdays"},
                           {"container_ids", Json::array()}, {"is_delegate", true}}));
  EXPECT_EQ(rows[1]["container_ids"], (Json{"C-2", "C-3", "Home"}));  // On My Mac before iCloud
  EXPECT_EQ(rows[2]["container_ids"], (Json{"C-1"}));
  // Reminder lists get the same source rows in the same order; only the ids change with the type,
  // so iCloud ends up with none.
  const Json lists = sourcesList(store, EntityType::reminder);
  EXPECT_EQ(lists[1]["container_ids"], (Json{"L-1"}));
  EXPECT_EQ(lists[2]["container_ids"], Json::array());
}

TEST_F(TwoAccounts, CreateChecksInOrderAndChoosesTheSource) {
  // Each of these three requests has one bad field. A name of blanks counts as missing.
  EXPECT_EQ(errorOf([&] { createContainer(store, EntityType::event, params({{"name", "  "}})); }).message,
            "name is required");
  EXPECT_EQ(errorOf([&] {
              createContainer(store, EntityType::event, params({{"name", "A"}, {"color", "red"}}));
            }).message,
            "color must be a hex color like #FF9500, got red");
  EXPECT_EQ(errorOf([&] {
              createContainer(store, EntityType::reminder, params({{"name", "A"}, {"source_id", "X"}}));
            }).message,
            "No account source with id X. Get ids from reminders.sources.list.");
  // The refused requests must not have reached a write in the store.
  EXPECT_EQ(store.changes, 0);

  // No default: the first local account.
  Json row = createContainer(store, EntityType::event, params({{"name", "Trips"}, {"color", "00ff00"}}));
  // S-ICLOUD was added first but is a CalDAV account, so it is passed over for the local one.
  EXPECT_EQ(row["source"]["id"], "S-LOCAL");
  EXPECT_EQ(row["color"], "#00FF00");
  // The default's account wins.
  store.defaultEvents = "C-1";
  // C-1 lives in iCloud, so its account is taken although a local one exists.
  EXPECT_EQ(createContainer(store, EntityType::event, params({{"name", "B"}}))["source"]["id"], "S-ICLOUD");
}

TEST(CreateContainer, NoAccountAndRefusal) {
  FakeEventStore store;
  // The only account is neither local nor holds a default, so there is nothing to fall back on and
  // the caller must name a source.
  store.addSource("S", "Exchange", SourceType::exchange);
  EXPECT_EQ(errorOf([&] { createContainer(store, EntityType::reminder, params({{"name", "A"}})); }).message,
            "No default account to put the new reminder list in; pass source_id from reminders.sources.list.");
  // A set refusal makes the fake store turn the write down. Passing source_id gets the call past
  // the choice of account, so the store's own words reach the message.
  store.refusal = "It says no";
  const HelperError e = errorOf(
      [&] { createContainer(store, EntityType::event, params({{"name", "A"}, {"source_id", "S"}})); });
  EXPECT_EQ(e.code, code::executionFailed);
  EXPECT_EQ(e.message, "The account \"Exchange\" did not accept a new calendar: It says no. Try another source_id.");
}

TEST_F(TwoAccounts, UpdateChecksInOrder) {
  Calendar& birthday = store.calendarList[1];
  // Only this flag is set and the calendar's type is left alone, so the refusal below rests on the
  // flag.
  birthday.immutable = true;
  // This helper is for failing updates: errorOf marks the test failed if the call succeeds. The
  // successful update at the end therefore calls updateContainer directly.
  const auto update = [&](Json p) {
    return errorOf([&] { updateContainer(store, EntityType::event, params(std::move(p)), "calendar_id"); });
  };
  EXPECT_EQ(update({}).message, "calendar_id is required");
  EXPECT_EQ(update({{"calendar_id", "nope"}, {"name", "x"}}).message,
            "No calendar with id nope on this Mac. Get ids from calendar.list.");
  // C-2 is immutable, yet the complaint is about the missing fields, which shows that check comes
  // first.
  EXPECT_EQ(update({{"calendar_id", "C-2"}}).message, "Pass name and/or color to change.");
  EXPECT_EQ(update({{"calendar_id", "C-2"}, {"name", "x"}}).message,
            "The calendar \"Home\" cannot be changed (system or subscribed).");
  store.calendarList[0].subscribed = true;
  EXPECT_EQ(update({{"calendar_id", "C-1"}, {"color", "#000000"}}).message,
            "The calendar \"Work\" cannot be changed (system or subscribed).");
  // The name is good and the color is one digit short. The whole request is refused, so a valid
  // name is not saved on its own.
  EXPECT_EQ(update({{"calendar_id", "C-3"}, {"name", "New"}, {"color", "#12345"}}).message,
            "color must be a hex color like #FF9500, got #12345");
  EXPECT_EQ(store.changes, 0);

  store.refusal = "read-only";
  const HelperError refused = update({{"calendar_id", "C-3"}, {"name", "New"}});
  EXPECT_EQ(refused.code, code::executionFailed);
  // The message quotes the new name, not the stored title Work.
  EXPECT_EQ(refused.message, "Could not change \"New\": read-only");
  store.refusal.reset();
  const Json row = updateContainer(store, EntityType::event,
                                   params({{"calendar_id", "C-3"}, {"color", "#abcdef"}}), "calendar_id");
  // Only the color was passed, so the name stays. It also shows that the refused rename to New
  // left nothing behind in the store.
  EXPECT_EQ(row["name"], "Work");
  EXPECT_EQ(row["color"], "#ABCDEF");
}

TEST_F(TwoAccounts, DeleteAsksFirstThenRefusesSystemThenRemoves) {
  store.calendarList[1].immutable = true;  // C-2
  // A missing value, the string "true", false and the number 2 all count as unconfirmed. Null here
  // stands for leaving the key out. C-2 is immutable, so the question must come before the system
  // refusal.
  for (const Json& confirmed : {Json(nullptr), Json("true"), Json(false), Json(2)}) {
    Json p{{"calendar_id", "C-2"}};
    if (!confirmed.is_null()) p["confirmed"] = confirmed;
    const HelperError asked = errorOf([&] { deleteContainer(store, EntityType::event, params(p), "calendar_id"); });
    EXPECT_EQ(asked.code, code::needsConfirmation) << confirmed;
    EXPECT_EQ(asked.message, "要删除「Home」及其中的全部内容吗？");
    ASSERT_TRUE(asked.details.has_value());
    // The error carries the calendar's row, so a caller can tell what it is being asked about.
    EXPECT_EQ((*asked.details)["container"]["id"], "C-2");
  }
  const HelperError system = errorOf([&] {
    deleteContainer(store, EntityType::event, params({{"calendar_id", "C-2"}, {"confirmed", true}}), "calendar_id");
  });
  EXPECT_EQ(system.message, "\"Home\" is a system calendar and cannot be deleted.");
  store.refusal = "busy";
  EXPECT_EQ(errorOf([&] {
              // The number 1 counts as confirmed: the call gets past the question and meets the
              // store's refusal.
              deleteContainer(store, EntityType::event, params({{"calendar_id", "C-3"}, {"confirmed", 1}}),
                              "calendar_id");
            }).message,
            "Could not delete \"Work\": busy");
  EXPECT_EQ(store.changes, 0);
  store.refusal.reset();
  const Json reply = deleteContainer(store, EntityType::event,
                                     params({{"calendar_id", "C-3"}, {"confirmed", true}}), "calendar_id");
  EXPECT_EQ(reply["deleted"], true);
  // The reply still describes the calendar although it has been removed.
  EXPECT_EQ(reply["container"]["name"], "Work");
  // Four event calendars less C-3 leaves three; the reminder list L-1 is not counted.
  EXPECT_EQ(store.calendars(EntityType::event).size(), 3u);
}

}  // namespace
}  // namespace mirl
