// Hostile and broken item files planted in a calendar: every listing and export still answers,
// within a bound, and nothing crashes. Big inputs are built here, never checked in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "helper_fixture.h"
#include "platform/linux/calendar_store/content_lines.h"
#include "platform/linux/calendar_store/item_text.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds calendar text from nested string helpers, plants it in a calendar's folder and asks the
// helper to list and export one fixed day. The first test handles one file at a time: write, list,
// export, compare the bytes, delete, so an answer can only come from that file. The second keeps
// two large files side by side to show that one is read and the other passed over. The last test
// calls the line splitter directly, without a calendar.
std::string calendarWith(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//planted//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// `start` is glued right behind DTSTART, so it brings its own separator: ":20240501T080000Z" or
// ";TZID=Planted:20240501T100000". `more` must be whole lines that end in CRLF. The uid is also
// the SUMMARY, which lets a test compare the listed title with the file name.
std::string eventAt(const std::string& uid, const std::string& start, const std::string& more = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART" + start +
         "\r\nSUMMARY:" + uid + "\r\n" + more + "END:VEVENT\r\n";
}

// A VTIMEZONE of a fixed +09:00 whose one STANDARD part repeats by `rule` from 1601.
std::string zoneWithRule(const std::string& tzid, const std::string& rule) {
  // Both offsets are equal, so the rule never changes the time, only the work of expanding it. The
  // listed start then tells whether the zone was used: 10:00 at +09:00 is 03:00 in Berlin, while a
  // floating 10:00 stays 10:00.
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
         "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\n" +
         (rule.empty() ? "" : "RRULE:" + rule + "\r\n") + "END:STANDARD\r\nEND:VTIMEZONE\r\n";
}

struct PlantedFile {
  std::string name;
  std::string text;
  // The event's start as listed (local Berlin time), or empty when the file must be skipped.
  std::string start;
};

std::vector<PlantedFile> plantedFiles() {
  const std::string inZone = ";TZID=Planted:20240501T100000";
  std::string rdates;
  for (int i = 0; i < 120'000; ++i) rdates += "RDATE:16010101T000000\r\n";
  // Opened and closed in balance, about 5 MB in all. That is less than the 12 MiB item the next
  // test expects to be read, so it is the depth and not the size that gets this file skipped.
  std::string nested;
  for (int i = 0; i < 200'000; ++i) nested += "BEGIN:X-DEEP\r\n";
  for (int i = 0; i < 200'000; ++i) nested += "END:X-DEEP\r\n";
  return {
      // A zone rule every second from 1601: libical would expand it for ever. Floating instead.
      {"secondly-zone", calendarWith(zoneWithRule("Planted", "FREQ=SECONDLY") + eventAt("secondly-zone", inZone)),
       "2024-05-01T10:00:00+02:00"},
      {"daily-zone", calendarWith(zoneWithRule("Planted", "FREQ=DAILY") + eventAt("daily-zone", inZone)),
       "2024-05-01T10:00:00+02:00"},
      // Yearly, but every hour of every day of the year.
      {"hourly-yearly-zone",
       calendarWith(zoneWithRule("Planted", "FREQ=YEARLY;BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12") +
                    eventAt("hourly-yearly-zone", inZone)),
       "2024-05-01T10:00:00+02:00"},
      {"many-rdates",
       calendarWith("BEGIN:VTIMEZONE\r\nTZID:Planted\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
                    "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\n" + rdates + "END:STANDARD\r\nEND:VTIMEZONE\r\n" +
                    eventAt("many-rdates", inZone)),
       "2024-05-01T10:00:00+02:00"},
      // A sound zone of the file's own is still used: 10:00 at +09:00.
      {"yearly-zone",
       calendarWith(zoneWithRule("Planted", "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU") + eventAt("yearly-zone", inZone)),
       "2024-05-01T03:00:00+02:00"},
      // libical reads a TZID it does not know as a path into the zone data: here a FIFO.
      {"tzid-path", calendarWith(eventAt("tzid-path", ";TZID=../../../../../../../../../@FIFO@:20240501T100000")),
       "2024-05-01T10:00:00+02:00"},
      {"cr-only", "BEGIN:VCALENDAR\rVERSION:2.0\rBEGIN:VEVENT\rUID:cr-only\rDTSTART:20240501T080000Z\r"
                  "SUMMARY:cr-\r only\rEND:VEVENT\rEND:VCALENDAR\r", "2024-05-01T10:00:00+02:00"},
      {"nested", calendarWith(nested + eventAt("nested", ":20240501T080000Z")), ""},
      // A series rule no day ever matches, every second.
      {"impossible-rule",
       calendarWith(eventAt("impossible-rule", ":20200101T080000Z", "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n")),
       ""},
      {"not-icalendar", std::string("\0\x01\xff BEGIN:VEVENT", 15), ""},
  };
}

struct PlantedFiles : test::CalendarHelperTest {
  void SetUp() override { test::grantCalendars(data); }
  // The first listing's answer is dropped; the id comes from the second. `at(0)` throws if no
  // calendar is listed.
  fs::path calendarFolder() {
    result("calendar.calendars.list");
    const json calendars = result("calendar.calendars.list")["calendars"];
    return test::calendarFolder(tree, calendars.at(0)["id"]);
  }
  json window() const { return {{"start", "2024-05-01"}, {"end", "2024-05-02"}}; }
};

TEST_F(PlantedFiles, EveryListingAndExportAnswers) {
  const fs::path folder = calendarFolder();
  const fs::path fifo = home.path() / "fifo";
  // Opening a FIFO for reading blocks until someone opens it for writing, which nothing here does.
  // A lookup that followed the TZID as a path would hang instead of answering.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (PlantedFile planted : plantedFiles()) {
    SCOPED_TRACE(planted.name);
    if (const auto at = planted.text.find("@FIFO@"); at != std::string::npos) {
      // The text already has a slash before the 6-character mark, so the path goes in without its
      // leading one: "../@FIFO@" becomes "../tmp/x/fifo" for /tmp/x/fifo.
      planted.text.replace(at, 6, fifo.relative_path().string());
    }
    const fs::path file = folder / (planted.name + ".ics");
    test::writeText(file, planted.text);
    const json listed = result("calendar.events.list", window());
    const json exported = result("calendar.events.export", window());
    if (planted.start.empty()) {
      EXPECT_EQ(listed["total"], 0) << listed;
      EXPECT_EQ(exported["count"], 0);
    } else {
      // Must stop here on a mismatch, because the next lines index the first event.
      ASSERT_EQ(listed["total"], 1) << listed;
      EXPECT_EQ(listed["events"][0]["title"], planted.name);
      EXPECT_EQ(listed["events"][0]["start"], planted.start);
      EXPECT_EQ(exported["count"], 1);
    }
    EXPECT_EQ(test::readText(file), planted.text);  // reading writes nothing
    // The next round expects a total of 0 or 1, which holds only if this file is gone.
    fs::remove(file);
  }
}

TEST_F(PlantedFiles, ALongLineIsReadAndAnItemOverTheLimitIsSkippedAndKept) {
  const fs::path folder = calendarFolder();
  const std::string notes(12 * 1024 * 1024, 'n');
  test::writeText(folder / "long.ics",
                  calendarWith(eventAt("long", ":20240501T080000Z", "DESCRIPTION:" + notes + "\r\n")));
  // 09:00Z is 11:00 in Berlin on the same day, so this event would raise the total to 2 if it were
  // read. Its notes are twice 12 MiB.
  const std::string big = calendarWith(eventAt("big", ":20240501T090000Z", "DESCRIPTION:" + notes + notes + "\r\n"));
  ASSERT_GT(big.size(), ical::maxItemBytes);
  test::writeText(folder / "big.ics", big);
  const json listed = result("calendar.events.list", window());
  ASSERT_EQ(listed["total"], 1) << listed.dump().substr(0, 500);
  EXPECT_EQ(listed["events"][0]["title"], "long");
  EXPECT_EQ(listed["events"][0]["notes_truncated"], true);
  const json got = result("calendar.events.get", {{"event_id", listed["events"][0]["event_id"]}});
  EXPECT_EQ(got["notes"].get<std::string>().size(), 2000u);
  EXPECT_EQ(test::readText(folder / "big.ics"), big);
}

TEST(ContentLines, UnfoldsEveryLineEndAndKnowsEachLinesBytes) {
  // The literal is split after the byte order mark because `\xBF` would otherwise take the
  // following A as another hex digit.
  const std::string text = "\xEF\xBB\xBF" "A:1\r\nB:long\r\n  line\n\tfolded\rC:3\r\n\r\nD:no end";
  const auto lines = ical::contentLines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "A:1");
  // Unfolding drops the line break and just one space or tab after it: "  line" keeps one space,
  // "\tfolded" keeps none.
  EXPECT_EQ(lines[1].text, "B:long linefolded");
  EXPECT_EQ(lines[2].text, "C:3");
  EXPECT_EQ(lines[3].text, "");
  EXPECT_EQ(lines[4].text, "D:no end");
  EXPECT_EQ(text.substr(lines[0].begin, lines[0].end - lines[0].begin), "\xEF\xBB\xBF" "A:1\r\n");
  EXPECT_EQ(text.substr(lines[1].begin, lines[1].end - lines[1].begin), "B:long\r\n  line\n\tfolded\r");
  // The byte ranges join without gaps, and blank lines, folds and the byte order mark are counted
  // in them.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].begin, lines[i - 1].end);
  EXPECT_EQ(lines.back().end, text.size());
  EXPECT_TRUE(ical::contentLines("").empty());
}

}  // namespace
}  // namespace mirl
