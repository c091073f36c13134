// Changes written line by line: what other programs wrote stays byte for byte, what changes is
// written in the file's own line ends, in the place of the lines it replaces.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/dates.h"
#include "event_fixture.h"
#include "helper_process.h"
#include "platform/linux/calendar_store/content_document.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Each store test puts iCalendar text on disk, loads it through the store as an Event or Reminder,
// changes a field or two, saves, and then compares the raw text of the file rather than just the
// reloaded object. That order matters: the saved object must come from the store, so that the save
// can be matched to the lines it was read from. The fixture pins the time zone to Berlin, while
// the dates in the files are mostly UTC, so expected texts can be written out in full. The last
// test leaves the store out and checks the line parser and an edit without changes directly.
Instant at(const char* text) { return *parseDate(text); }

struct LineEdits : test::StoreFixture {
  test::ZoneScope zone{"Europe/Berlin"};
  // Needs the store of the base fixture, which is built before this member. at(0) throws when
  // there is no reminder list, so a broken setup fails at once.
  Calendar list = store.calendars(EntityType::reminder).at(0);

  // For tests whose file holds a single event in 2024. EXPECT_EQ does not stop the test, so an
  // empty result goes on to at(0), which throws instead of reading past the end.
  Event onlyEvent() {
    const auto found = store.events(at("2024-01-01"), at("2025-01-01"), std::nullopt, 10);
    EXPECT_EQ(found.size(), 1u);
    return found.at(0);
  }
};

// Lines that other programs write and this program does not model, or models but leaves
// alone when the title changes; each must come through a rename as it was.
struct KeptLines {
  const char* name;
  // Spliced in straight before END:VEVENT, so the last line needs its line end too, or the two
  // would run together.
  const char* lines;  // inside the VEVENT (or VTODO), CR LF line ends
};

const KeptLines keptInEvents[] = {
    {"escaped categories", "CATEGORIES:Meeting\\, John,Work\\, Sarah\r\n"},
    {"multi-valued categories", "CATEGORIES:FAMILY,FINANCE\r\n"},
    {"IANA properties without X-", "EVENT-ID:4711\r\nSUBCALENDAR-ID:abc-def\r\nCUSTOM-EVENTTYPE-ID:e1\r\n"},
    {"a quoted CN with a trailing space", "ATTENDEE;CN=\"Jane Doe \";PARTSTAT=ACCEPTED:mailto:jane@example.com\r\n"},
    {"a quoted DELEGATED-FROM", "ATTENDEE;DELEGATED-FROM=\"mailto:boss@example.com\";CN=Henry:mailto:h@example.com\r\n"},
    {"RRULE parts in their own order", "RRULE:BYDAY=TU;FREQ=WEEKLY;COUNT=3\r\n"},
    {"RDATE lines", "RDATE;VALUE=DATE-TIME:20240312T100000Z\r\nRDATE:20240319T100000Z,20240326T100000Z\r\n"},
    {"folding", "DESCRIPTION:A long description that someone's program folded at an odd place\r\n  with a tab\r\n\tand more\r\n"},
    {"an alarm as written", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P0DT0H10M0S\r\nX-WR-ALARMUID:1\r\nEND:VALARM\r\n"},
    {"an alarm libical cannot read", "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=TIME:101010\r\nEND:VALARM\r\n"},
    {"a line named as the store marks components", "X-MIRL-LINE-ORIGIN:0\r\n"},
};

TEST_F(LineEdits, RenamingAnEventKeepsEveryOtherLine) {
  for (const KeptLines& kept : keptInEvents) {
    SCOPED_TRACE(kept.name);
    // No event refers to this zone, and its TZOFFSETFROM has six digits where TZOFFSETTO has four.
    // It comes through unchanged if its lines are copied, and would probably not if they were
    // written anew from parsed values.
    const std::string zoneLines = "BEGIN:VTIMEZONE\r\nTZID:Custom\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                                  "TZOFFSETFROM:+010000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // The explicit VALUE=DATE-TIME and the DURATION in place of a DTEND are further spellings that
    // a rename must leave alone.
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nMETHOD:PUBLISH\r\n" + zoneLines +
                             "BEGIN:VEVENT\r\nUID:kept\r\nDTSTAMP:20240101T000000Z\r\n"
                             "DTSTART;VALUE=DATE-TIME:20240305T100000Z\r\nDURATION:PT1H0M0S\r\nSUMMARY:Old\r\n" +
                             kept.lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const fs::path file = folder / "kept.ics";
    test::writeText(file, text);
    Event e = store.eventWithItemId(store.events(at("2024-03-01"), at("2024-04-01"), std::nullopt, 10).at(0).itemId).value();
    e.title = "New";
    // The RRULE and RDATE cases make the event a series. Saving one of those with thisEvent would
    // add a second VEVENT for the single occurrence, and the comparison below allows for no such
    // component.
    store.saveEvent(e, e.rules.empty() && !e.repeatsOnDates ? Span::thisEvent : Span::futureEvents);
    const std::string after = test::readText(file);
    std::string expected = text;
    // The counts are the lengths of the searched lines with CR LF: 8 + 16 + 2 = 26 here and 8 + 3
    // + 2 = 13 for the summary. Both lines are taken out of the expected text because their new
    // versions are taken out of the result below.
    expected.replace(expected.find("DTSTAMP:20240101T000000Z\r\n"), 26, "");
    expected.replace(expected.find("SUMMARY:Old\r\n"), 13, "");
    // What changed is in place of what it replaces; the rest is the file as it was.
    std::string rest = after;
    // LAST-MODIFIED and SEQUENCE are not in the text written above, so the save has to add them.
    // One line is removed per name, so a duplicate would stay in the rest and fail the comparison.
    for (const char* name : {"DTSTAMP:", "SUMMARY:", "LAST-MODIFIED:", "SEQUENCE:"}) {
      // The leading line end ties the match to the start of a line, so the same word inside a
      // value is not found.
      const auto line = rest.find(std::string("\r\n") + name);
      ASSERT_NE(line, std::string::npos) << name << "\n" << after;
      // Starts after the preceding line end and takes the line with its own. The length is (end -
      // (line + 2)) + 2, which is end - line.
      rest.erase(line + 2, rest.find("\r\n", line + 2) - line);
    }
    EXPECT_EQ(rest, expected);
    EXPECT_NE(after.find("SUMMARY:New\r\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("DESCRIPTION:\r\n"), std::string::npos) << "no empty notes added";
    fs::remove(file);
  }
}

TEST_F(LineEdits, ChangedLinesComeInTheFilesSyntaxWhereTheOldOnesWere) {
  const fs::path file = folder / "lf.ics";
  test::writeText(file, "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\nBEGIN:VEVENT\nUID:lf\n"
                        "DTSTAMP:20240101T000000Z\nLOCATION:Room 1\nDTSTART:20240305T100000Z\n"
                        "DTEND:20240305T110000Z\nSUMMARY:Old\nX-KEPT:yes\nEND:VEVENT\nEND:VCALENDAR");
  Event e = onlyEvent();
  // The comma has to be escaped in the file, as "\,", and come back plain on rereading. Both are
  // checked below.
  e.location = "Room 2, second floor";
  e.url = "https://example.com/a";
  store.saveEvent(e, Span::thisEvent);
  const std::string after = test::readText(file);
  // One CR anywhere would mean that a new or changed line was written with CR LF into a file that
  // uses LF.
  EXPECT_EQ(after.find('\r'), std::string::npos) << after;
  EXPECT_NE(after.find("UID:lf\nDTSTAMP:"), std::string::npos) << after;
  // The match runs from the end of the line before LOCATION to the end of DTSTART, so it also
  // proves that nothing was put between the two.
  EXPECT_NE(after.find("\nLOCATION:Room 2\\, second floor\nDTSTART:20240305T100000Z\n"), std::string::npos) << after;
  // New properties follow the component's last property line; the file's missing last line
  // end stays missing.
  EXPECT_NE(after.find("X-KEPT:yes\n"), std::string::npos) << after;
  EXPECT_NE(after.find("URL:https://example.com/a\n"), std::string::npos) << after;
  EXPECT_TRUE(after.ends_with("END:VEVENT\nEND:VCALENDAR")) << after;
  const Event reread = onlyEvent();
  EXPECT_EQ(reread.location, "Room 2, second floor");
  EXPECT_EQ(reread.url, "https://example.com/a");
}

TEST_F(LineEdits, AnOccurrenceGoesAfterItsSeriesAndTheSeriesChangesOnlyWhereItMust) {
  const std::string other = "BEGIN:VEVENT\r\nUID:other\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240601T100000Z\r\n"
                            "SUMMARY:Other\r\nEND:VEVENT\r\n";
  // Gives the Mondays 4, 11, 18 and 25 March. BYDAY stands before FREQ on purpose: a rule written
  // anew has another order, as the check after the split shows, so a needless rewrite would be
  // noticed.
  const std::string series = "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20240101T000000Z\r\n"
                             "DTSTART:20240304T100000Z\r\nDTEND:20240304T110000Z\r\n"
                             "RRULE:BYDAY=MO;FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
  const fs::path file = writeItem("series.ics", series + other);
  auto occurrences = store.events(at("2024-03-01"), at("2024-04-01"), std::nullopt, 10);
  // Sorted here so that the indexes below mean the second and third Monday whatever order the
  // store returns.
  std::sort(occurrences.begin(), occurrences.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
  ASSERT_EQ(occurrences.size(), 4u);
  Event second = occurrences[1];
  second.title = "Just this one";
  store.saveEvent(second, Span::thisEvent);
  const std::string detached = test::readText(file);
  // Searches for the whole component, DTSTAMP included, so even a refreshed time stamp on the
  // series would fail.
  const auto seriesAt = detached.find(series);
  ASSERT_NE(seriesAt, std::string::npos) << "the series itself is untouched\n" << detached;
  // Starting one past the series skips its own BEGIN line, so a hit is a second component with the
  // same UID.
  const auto override = detached.find("BEGIN:VEVENT\r\nUID:series\r\n", seriesAt + 1);
  ASSERT_NE(override, std::string::npos) << detached;
  EXPECT_LT(override, detached.find("UID:other")) << "right after its series";
  // Names the start the occurrence has by the rule, the second Monday, which is what ties the
  // override to its place in the series.
  EXPECT_NE(detached.find("RECURRENCE-ID:20240311T100000Z"), std::string::npos) << detached;

  // Taken from the list read before the first save, so the split also has to work with an event
  // loaded before the file changed.
  Event third = occurrences[2];
  third.title = "From here on";
  store.saveEvent(third, Span::futureEvents);
  const std::string split = test::readText(file);
  // Two Mondays, 4 and 11 March, come before the split on the 18th, so the old part keeps COUNT=2.
  // The changed 11th still counts as one of them.
  EXPECT_NE(split.find("RRULE:FREQ=WEEKLY;COUNT=2;BYDAY=MO\r\n"), std::string::npos) << split;
  EXPECT_NE(split.find("SUMMARY:Weekly\r\n"), std::string::npos);
  EXPECT_NE(split.find(other), std::string::npos) << split;
}

TEST_F(LineEdits, RenamingAToDoKeepsItsCategories) {
  // To-dos are read from the folder of the reminder list, not from the event folder the other
  // tests use.
  const fs::path file = folderOf(list.id) / "todo.ics";
  const std::string categories = "CATEGORIES:FAMILY,FINANCE\r\nCATEGORIES:Meeting\\, John,Work\\, Sarah\r\n";
  test::writeText(file, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:t\r\n"
                        "SUMMARY:Pay bills\r\n" + categories + "EVENT-ID:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  Reminder r = store.reminders(ReminderStatus::all, std::nullopt).at(0);
  r.title = "Pay the bills";
  store.saveReminder(r);
  const std::string after = test::readText(file);
  // One search across title, both category lines and EVENT-ID checks their order and that nothing
  // was inserted between them.
  EXPECT_NE(after.find("SUMMARY:Pay the bills\r\n" + categories + "EVENT-ID:1\r\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("PRIORITY"), std::string::npos) << "an unchanged priority is not written";
  // A line of its own for FINANCE would mean that the list of two values had been split up.
  EXPECT_EQ(after.find("CATEGORIES:FINANCE"), std::string::npos);
}

TEST(ContentDocument, KeepsFoldsAndRefusesComponentsLeftOpen) {
  const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:a\r\n b\r\n\tc\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const auto doc = content::Document::parse(text);
  ASSERT_TRUE(doc);
  // The two continuation lines belong to SUMMARY, so seven physical lines make five.
  ASSERT_EQ(doc->lines().size(), 5u);
  EXPECT_EQ(doc->lines()[2].raw, "SUMMARY:a\r\n b\r\n\tc\r\n");
  // Unfolding drops the line end and the one blank or tab after it, which joins a, b and c without
  // a gap.
  EXPECT_EQ(doc->lines()[2].unfolded, "SUMMARY:abc");
  EXPECT_EQ(doc->lines()[2].component, 1);
  EXPECT_EQ(content::Edit(*doc).result(), text);
  // The VCALENDAR is never closed here, and the next text closes a component that was never
  // opened. Both are refused as a whole.
  EXPECT_FALSE(content::Document::parse("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n"));
  EXPECT_FALSE(content::Document::parse("END:VEVENT\r\n"));
}

}  // namespace
}  // namespace mirl
