// Item and card files that are symbolic links to files elsewhere, or that have a second hard
// link outside the tree, are seen as their target is now by every listing, export, lookup and
// change; a data root replaced as a whole by a copy is seen at the next request.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "sharing_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

enum class Link { symbolic, hard };

// Rewrites a file as the program that owns the other name does: through a link's target by
// temporary file and rename, and a hard-linked file in place (a rename would part the names).
void rewriteTarget(const fs::path& target, const std::string& text, Link link) {
  if (link == Link::symbolic) {
    const fs::path temporary = target.parent_path() / ".owner.tmp";
    writeText(temporary, text);
    fs::rename(temporary, target);
  } else {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << text;
  }
}

void linkInto(const fs::path& target, const fs::path& name, Link link) {
  if (link == Link::symbolic) {
    fs::create_symlink(target, name);
  } else {
    fs::create_hard_link(target, name);
  }
}

std::string eventText(const std::string& title) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//owner//EN\r\nBEGIN:VEVENT\r\nUID:linked-event\r\n"
         "DTSTAMP:20240101T000000Z\r\nDTSTART:20240503T100000Z\r\nDTEND:20240503T110000Z\r\nSUMMARY:" +
         title + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string cardText(const std::string& note) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:linked-card\r\nFN:Linked Person\r\nN:Person;Linked;;;\r\nNOTE:" + note +
         "\r\nEND:VCARD\r\n";
}

class LinkedFiles : public SharedDataTest, public ::testing::WithParamInterface<Link> {
 protected:
  fs::path elsewhere = home.path() / "elsewhere";
};

TEST_P(LinkedFiles, AnEventFileIsSeenAsItsTargetIsNowInEveryListingAndChange) {
  const Link link = GetParam();
  Session helper(env());
  const json made = helper.result("calendar.events.create", {{"title", "Ours"}, {"start", "2024-06-01T10:00:00Z"}});
  const fs::path folder = fileOf(data / "calendars", made["event_id"]).parent_path();
  const fs::path target = elsewhere / "linked-event.ics";
  writeText(target, eventText("Before"));
  linkInto(target, folder / "linked-event.ics", link);

  const json may = {{"start", "2024-05-01T00:00:00Z"}, {"end", "2024-05-31T00:00:00Z"}};
  const json listed = helper.result("calendar.events.list", may);
  ASSERT_EQ(listed["events"].size(), 1u) << listed;
  EXPECT_EQ(listed["events"][0]["title"], "Before");
  const std::string id = listed["events"][0]["event_id"];

  rewriteTarget(target, eventText("After!"), link);  // the same size: only the bytes tell
  EXPECT_EQ(helper.result("calendar.events.list", may)["events"][0]["title"], "After!");
  EXPECT_NE(helper.result("calendar.events.export", may)["ics"].get<std::string>().find("SUMMARY:After!"),
            std::string::npos);
  const json day = {{"start", "2024-05-03T00:00:00Z"}, {"end", "2024-05-04T00:00:00Z"}};
  EXPECT_EQ(helper.result("calendar.events.list", day)["events"][0]["title"], "After!");
  EXPECT_EQ(helper.result("calendar.events.get", {{"event_id", id}})["title"], "After!");

  rewriteTarget(target, eventText("Again!"), link);
  helper.result("calendar.events.update", {{"event_id", id}, {"location", "Room 1"}});
  // A link is written where it points; a hard-linked file is replaced whole in the tree, as
  // every write is, which parts it from its other name.
  const std::string written = readText(link == Link::symbolic ? target : folder / "linked-event.ics");
  EXPECT_EQ(lineValue(written, "SUMMARY"), "Again!") << "the update wrote a stale event back:\n" << written;
  EXPECT_EQ(lineValue(written, "LOCATION"), "Room 1") << written;
  if (link == Link::symbolic) {
    EXPECT_TRUE(fs::is_symlink(folder / "linked-event.ics"));
  }
}

TEST_P(LinkedFiles, ACardFileIsSeenAsItsTargetIsNowAndChangedThere) {
  const Link link = GetParam();
  Session helper(env());
  const json ours = helper.result("contacts.create", {{"firstName", "Ours"}});
  const fs::path book = fileOf(data / "contacts", ours["id"]).parent_path();
  const fs::path target = elsewhere / "linked-card.vcf";
  writeText(target, cardText("before"));
  linkInto(target, book / "linked-card.vcf", link);
  EXPECT_EQ(helper.result("contacts.get", {{"id", "linked-card"}})["note"], "before");

  rewriteTarget(target, cardText("after!"), link);
  EXPECT_EQ(helper.result("contacts.get", {{"id", "linked-card"}})["note"], "after!");
  rewriteTarget(target, cardText("again!"), link);
  helper.result("contacts.update", {{"id", "linked-card"}, {"jobTitle", "Editor"}});
  const std::string written = readText(link == Link::symbolic ? target : book / "linked-card.vcf");
  EXPECT_EQ(lineValue(written, "NOTE"), "again!") << "the update wrote a stale card back:\n" << written;
  EXPECT_EQ(lineValue(written, "TITLE"), "Editor") << written;
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedFiles, ::testing::Values(Link::symbolic, Link::hard),
                         [](const auto& info) { return info.param == Link::symbolic ? "Symbolic" : "Hard"; });

TEST_F(SharedDataTest, ADataRootReplacedByACopyIsSeenAtTheNextRequest) {
  Session helper(env());
  const json made = helper.result("calendar.events.create", {{"title", "Before"}, {"start", "2024-05-03T10:00:00Z"}});
  const json card = helper.result("contacts.create", {{"firstName", "Before"}});
  const json may = {{"start", "2024-05-01T00:00:00Z"}, {"end", "2024-05-31T00:00:00Z"}};
  ASSERT_EQ(helper.result("calendar.events.list", may)["events"].size(), 1u);
  ASSERT_EQ(helper.result("permissions.status")["reminders"], "granted");

  // A restore: the folder moved away, a copy with other content moved in.
  const fs::path copy = home.path() / "restored";
  fs::copy(data, copy, fs::copy_options::recursive);
  const fs::path event = fileOf(copy / "calendars", made["event_id"]);
  writeText(event, withLine(readText(event), "SUMMARY", "Restored", "VEVENT"));
  const fs::path cardFile = fileOf(copy / "contacts", card["id"]);
  writeText(cardFile, withLine(readText(cardFile), "NOTE", "restored", "VCARD"));
  writeText(copy / "privacy.json",
            R"({"calendar":{"state":"authorized"},"reminders":{"state":"denied"},"contacts":{"state":"authorized"}})");
  fs::rename(data, home.path() / "old");
  fs::rename(copy, data);

  EXPECT_EQ(helper.result("calendar.events.list", may)["events"][0]["title"], "Restored");
  EXPECT_EQ(helper.result("contacts.get", {{"id", card["id"]}})["note"], "restored");
  EXPECT_EQ(helper.result("permissions.status")["reminders"], "denied");
  helper.result("calendar.events.update", {{"event_id", made["event_id"]}, {"location", "Here"}});
  EXPECT_EQ(lineValue(readText(fileOf(data / "calendars", made["event_id"])), "LOCATION"), "Here")
      << "the change went to the old folder";
}

}  // namespace
}  // namespace mirl::test
