// Folders and item files linked into the data root from elsewhere, as people link their
// vdirsyncer collections: read and written where the link points, the link kept, nothing left
// behind; removing the linked thing itself takes only the link.
#include <gtest/gtest.h>

#include "data_root_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct LinkedData : DataRootTest {
  // The id of the one calendar titled `title`.
  std::string calendarId(const std::string& title) {
    const json listed = result("calendar.calendars.list");
    for (const json& c : listed["calendars"])
      if (c["name"] == title) return c["id"];
    ADD_FAILURE() << "no calendar " << title << " in " << listed;
    return {};
  }
  // The event_id of the one event titled `title` on 2024-05-01.
  std::string eventId(const std::string& title) {
    const json listed = result("calendar.events.list", {{"start", "2024-05-01"}, {"end", "2024-05-02"}});
    for (const json& e : listed["events"])
      if (e["title"] == title) return e["event_id"];
    ADD_FAILURE() << "no event " << title << " in " << listed;
    return {};
  }
};

TEST_F(LinkedData, ACalendarFolderIsChangedWhereTheLinkPoints) {
  const fs::path target = elsewhere.path() / "work";
  writeText(target / "displayname", "Work");
  writeText(target / "inner.ics", eventText("inner-1", "Inner"));
  const fs::path account = accountFolder();
  // Once linked with an absolute target, once with a relative one.
  for (const fs::path& linkTo : {fs::path(target), fs::relative(target, account)}) {
    SCOPED_TRACE(linkTo.string());
    fs::create_directory_symlink(linkTo, account / "work");
    const std::string id = calendarId("Work");
    result("calendar.calendars.update", {{"calendar_id", id}, {"name", "Work 2"}});
    result("calendar.events.update", {{"event_id", eventId("Inner")}, {"title", "Changed"}});
    const std::string made = result("calendar.events.create", {{"title", "New"}, {"calendar", id},
                                                               {"start", "2024-05-01T12:00:00Z"}})["event_id"];
    EXPECT_EQ(readText(target / "displayname"), "Work 2");
    EXPECT_NE(readText(target / "inner.ics").find("SUMMARY:Changed"), std::string::npos);
    EXPECT_EQ(namesUnder(target).size(), 3u) << "the new event's file is not in the linked folder";
    result("calendar.events.delete", {{"event_id", made}, {"confirmed", true}});
    EXPECT_EQ(namesUnder(target), (std::vector<std::string>{"displayname", "inner.ics"}));
    EXPECT_TRUE(fs::is_symlink(account / "work"));

    // Removing the calendar takes the link; the folder it points to is not the tree's to clear.
    result("calendar.calendars.delete", {{"calendar_id", id}, {"confirmed", true}});
    EXPECT_FALSE(fs::exists(fs::symlink_status(account / "work")));
    EXPECT_EQ(namesUnder(target), (std::vector<std::string>{"displayname", "inner.ics"}));
    for (const std::string& name : namesUnder(account)) EXPECT_FALSE(name.starts_with(".trash-")) << name;
    writeText(target / "displayname", "Work");
    writeText(target / "inner.ics", eventText("inner-1", "Inner"));
  }
}

TEST_F(LinkedData, AFailedWriteThroughALinkLeavesNothingBehind) {
  const fs::path target = elsewhere.path() / "work";
  writeText(target / "displayname", "Work");
  fs::create_directories(target / "color");  // in the way of the colour file: the rename fails
  const fs::path account = accountFolder();
  fs::create_directory_symlink(target, account / "work");
  const json reply = call("calendar.calendars.update", {{"calendar_id", calendarId("Work")}, {"color", "#FF9500"}});
  EXPECT_EQ(reply["ok"], false) << reply;
  EXPECT_EQ(namesUnder(target), (std::vector<std::string>{"color", "displayname"}));
}

TEST_F(LinkedData, ALinkedItemFileIsUpdatedInPlaceAndDeletingTakesOnlyTheLink) {
  const fs::path calendar = calendars / fs::relative(accountFolder(), calendars) / "linked";
  writeText(calendar / "displayname", "Linked");
  const fs::path item = elsewhere.path() / "kept.ics";
  writeText(item, eventText("kept-1", "Kept"));
  fs::create_symlink(item, calendar / "kept.ics");

  result("calendar.events.update", {{"event_id", eventId("Kept")}, {"title", "Renamed"}});
  EXPECT_TRUE(fs::is_symlink(calendar / "kept.ics"));
  EXPECT_NE(readText(item).find("SUMMARY:Renamed"), std::string::npos);
  EXPECT_EQ(namesUnder(elsewhere.path()), std::vector<std::string>{"kept.ics"});
  EXPECT_EQ(namesUnder(calendar), (std::vector<std::string>{"displayname", "kept.ics"}));

  result("calendar.events.delete", {{"event_id", eventId("Renamed")}, {"confirmed", true}});
  EXPECT_EQ(namesUnder(calendar), std::vector<std::string>{"displayname"});
  EXPECT_NE(readText(item).find("SUMMARY:Renamed"), std::string::npos);
}

TEST_F(LinkedData, ALinkedAddressBookAndALinkedCardFollowTheSameRules) {
  const fs::path book = elsewhere.path() / "book";
  writeText(book / "A1.vcf", cardText("A1", "Astrid"));
  writeText(book / "B1.vcf", cardText("B1", "Bo"));
  fs::create_directories(contacts);
  fs::create_directory_symlink(book, contacts / "work");
  const fs::path card = elsewhere.path() / "C1.vcf";
  writeText(card, cardText("C1", "Cleo"));
  writeText(contacts / "local" / "displayname", "On My Mac");
  fs::create_symlink(card, contacts / "local" / "C1.vcf");

  result("contacts.update", {{"id", "A1"}, {"firstName", "Astra"}});
  result("contacts.update", {{"id", "C1"}, {"firstName", "Clea"}});
  EXPECT_NE(readText(book / "A1.vcf").find("Astra"), std::string::npos);
  EXPECT_NE(readText(card).find("Clea"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(contacts / "work"));
  EXPECT_TRUE(fs::is_symlink(contacts / "local" / "C1.vcf"));

  // A card in a linked book is an item of that book; a linked card file is only linked in.
  result("contacts.delete", {{"id", "B1"}, {"confirmed", true}});
  result("contacts.delete", {{"id", "C1"}, {"confirmed", true}});
  EXPECT_EQ(namesUnder(book), std::vector<std::string>{"A1.vcf"});
  EXPECT_EQ(namesUnder(contacts / "local"), std::vector<std::string>{"displayname"});
  EXPECT_NE(readText(card).find("Clea"), std::string::npos);
  EXPECT_EQ(namesUnder(elsewhere.path()), (std::vector<std::string>{"C1.vcf", "book", "book/A1.vcf"}));
}

}  // namespace
}  // namespace mirl::test
