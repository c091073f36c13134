// Summary rows written straight to text for listing pages: the bytes the row objects serialise
// to, field for field, and pages of a kept listing the bytes of a listing worked out afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge/dates.h"
#include "bridge/handler_result.h"
#include "calendar/event_listing.h"
#include "calendar/event_rows.h"
#include "event_fixture.h"

namespace mirl {
namespace {

// Five events that together cover set and empty fields, bad text and long notes. Each starts as a
// copy of `plain`, so it differs only in what is set on it.
std::vector<Event> eventsWithEveryField() {
  Event plain;
  plain.itemId = "ITEM-1";
  plain.calendarId = "A";
  plain.title = "Standup";
  plain.start = *parseDate("2025-03-03T09:00:00");
  plain.end = *plain.start + std::chrono::hours(1);

  Event full = plain;
  // 0xFF and 0xFE never occur in UTF-8, and the quotes, backslash, tab and control byte each need
  // an escape in JSON.
  full.title = "Bad \xff\xfe title \"quoted\" \\ \t\x01";
  // The first two bytes of a three-byte character, so the text ends in the middle of a sequence.
  full.location = "Room \xe2\x82";
  // 303 bytes and 301 code points, but 299 characters as read, since both accents join the "e".
  // The three ways of counting fall on different sides of 300.
  full.notes = std::string(298, 'n') + "e\xcc\x81\xcc\x81";  // over 300 bytes, under 300 characters
  full.url = "https://example.org/?q=\xc3\xa9";
  full.availability = Availability::free;
  full.status = EventStatus::canceled;
  full.organizer = Participant{"", "mailto:boss@example.org", ParticipantStatus::accepted, false};
  full.attendees = {Participant{"Me", "mailto:me@example.org", ParticipantStatus::declined, true},
                    Participant{"", "urn:x", ParticipantStatus::inProcess, false}};
  RecurrenceRule weekly;
  weekly.frequency = Frequency::weekly;
  full.rules.push_back(weekly);

  Event cut = plain;
  // The index in the test holds only "A", so this row is made without a calendar to look up.
  cut.calendarId = "UNKNOWN";
  cut.notes = std::string(400, 'x');
  cut.availability = Availability::unavailable;
  cut.detached = true;

  Event allDay = plain;
  allDay.allDay = true;
  allDay.start = *parseDate("2025-03-05");
  allDay.end.reset();
  allDay.availability = Availability::tentative;
  allDay.repeatsOnDates = true;

  Event undated = plain;
  undated.start.reset();
  undated.end.reset();
  undated.title.clear();
  return {plain, full, cut, allDay, undated};
}

TEST(SummaryRows, TextRowsAreTheBytesOfTheRowObjects) {
  const test::ZoneScope zone("Europe/Paris");
  CalendarIndex calendars;
  Calendar work;
  work.id = "A";
  work.title = "Work \xff";
  calendars.emplace(work.id, work);
  for (const Event& event : eventsWithEveryField()) {
    std::string row;
    appendSummaryRow(row, event, calendars);
    // The row objects set the standard. A field added to one form must be added to the other, in
    // the same place, or this comparison fails.
    EXPECT_EQ(row, replyText(eventRow(event, calendars, false))) << event.title;
  }
}

struct KeptListingPages : test::StoreFixture {
  test::ZoneScope zone{"Europe/Paris"};
  ListingCache cache;

  // The cache is a parameter so the same page can be asked of a kept listing and of an empty one.
  // Only the offset varies, which lets all pages share one listing.
  std::string page(std::size_t offset, ListingCache& from) {
    const Json params{{"start", "2025-03-01"}, {"end", "2025-03-31"}, {"limit", 4}, {"offset", offset}};
    return listEvents(store, from, Params(params)).text;
  }
};

TEST_F(KeptListingPages, GiveTheBytesOfAFreshListingWithTextsMended) {
  // Nine daily occurrences, and with the all-day event below ten rows: pages of four, four and
  // two.
  writeItem("bad.ics",
            "BEGIN:VEVENT\r\nUID:bad\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:20250303T090000Z\r\n"
            "SUMMARY:Bad \xff\xfe bytes \xc3\x28 and \"quotes\"\r\nRRULE:FREQ=DAILY;COUNT=9\r\nEND:VEVENT\r\n");
  writeItem("fine.ics",
            "BEGIN:VEVENT\r\nUID:fine\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:20250304\r\n"
            "SUMMARY:Caf\xc3\xa9 \xe5\x91\xa8\xe4\xbc\x9a\r\nDESCRIPTION:Line one\\nline two\r\nEND:VEVENT\r\n");
  // Fills the cache, so the pages read from it in the loop come from a kept listing.
  page(0, cache);
  ASSERT_EQ(cache.holdings().listings, 1u);
  std::string all;
  for (std::size_t offset = 0; offset < 12; offset += 4) {
    const std::string kept = page(offset, cache);
    // New in each round, so the page compared is always worked out afresh.
    ListingCache empty;
    EXPECT_EQ(kept, page(offset, empty)) << offset;
    EXPECT_EQ(kept, replyText(Json::parse(kept))) << "a page is in the form every reply has";
    all += kept;
  }
  // The three pages of the loop. The first call found nothing kept and is no hit, and the empty
  // caches count for themselves.
  EXPECT_EQ(cache.holdings().hits, 3u);
  // One replacement character for each bad byte. 0xC3 announces a second byte, but the "(" after
  // it is none, so only 0xC3 is replaced and the "(" stays.
  const std::string mended = "\"title\":\"Bad \xef\xbf\xbd\xef\xbf\xbd bytes \xef\xbf\xbd( and \\\"quotes\\\"\"";
  EXPECT_NE(all.find(mended), std::string::npos) << all;
  EXPECT_NE(all.find("\"notes\":\"Line one\\nline two\""), std::string::npos) << all;
}

}  // namespace
}  // namespace mirl
