/*
 * Writes calendar events as one iCalendar text with limits on count and size. Events come either
 * from a single id or from a window listing, filtered by the query and sorted by start. For each
 * one the export decides between the whole series and a single occurrence, has its content lines
 * built, and folds them while joining. Escaping is done on the values before folding, because the
 * fold counts the final octets.
 */
#include "calendar/event_export.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "calendar/characters.h"
#include "calendar/event_fetch.h"
#include "calendar/event_rows.h"
#include "calendar/recurrence.h"
#include "calendar/text_folding.h"
#include "calendar/window_listing.h"

namespace mirl {
namespace {

constexpr std::size_t mostEvents = 500;
// Counts the event blocks alone; the calendar's opening and closing lines come on top.
constexpr std::size_t mostOctets = 1'000'000;
constexpr std::size_t mostNotes = 20;
constexpr std::size_t firstLineOctets = 75;
constexpr std::size_t continuationOctets = 74;  // after the leading space

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text. Otherwise doubling a backslash would find its own
  // output again and never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string uidOf(const Event& event, bool series) {
  std::string uid = event.externalId.empty() ? event.itemId : event.externalId;
  // Occurrences of one series share an id, so the start is appended to keep their UIDs apart. A
  // series keeps the plain id.
  if (isRecurring(event) && !series && event.start) uid += "-" + icsUTC(*event.start);
  return uid;
}

// An event with a rule to write goes out as its series. A series of RDATEs alone has none: its
// occurrences (moved ones too) go one by one, each with a UID of its own, so that none is lost.
bool exportedAsSeries(const Event& event) {
  return !event.rules.empty() || (event.detached && !event.repeatsOnDates);
}

void addAlarm(std::vector<std::string>& lines, const Alarm& alarm, const std::string& title) {
  lines.push_back("BEGIN:VALARM");
  lines.push_back("ACTION:DISPLAY");
  // A display alarm must have a description in iCalendar, so an untitled event gets a fixed word.
  lines.push_back("DESCRIPTION:" + (title.empty() ? std::string("Reminder") : icsEscape(title)));
  if (alarm.absolute) {
    lines.push_back("TRIGGER;VALUE=DATE-TIME:" + icsUTC(*alarm.absolute));
  } else {
    // The sign is turned back to minutes before the start: -900 seconds gives 15. Part minutes are
    // rounded, so -90 seconds gives 2.
    lines.push_back("TRIGGER:" + icsDuration(std::llround(alarm.relativeSeconds / -60.0)));
  }
  lines.push_back("END:VALARM");
}

std::string header() {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mirl//Device Actions//ZH\r\nCALSCALE:GREGORIAN\r\n";
}

}  // namespace

std::string icsEscape(std::string_view text) {
  std::string escaped(text);
  // Backslashes go first, or those added by the later steps would be doubled. CR LF likewise goes
  // before the single characters, or one line break would become two.
  replaceAll(escaped, "\\", "\\\\");
  replaceAll(escaped, ";", "\\;");
  replaceAll(escaped, ",", "\\,");
  replaceAll(escaped, "\r\n", "\\n");
  replaceAll(escaped, "\n", "\\n");
  replaceAll(escaped, "\r", "\\n");
  return escaped;
}

std::string icsFold(std::string_view line) {
  if (line.size() <= firstLineOctets) return std::string(line);
  std::string folded;
  std::size_t lineStart = 0;  // where the current physical line's content begins in `line`
  std::size_t previous = 0;
  bool first = true;
  for (const std::size_t end : characterEnds(line)) {
    const std::size_t room = first ? firstLineOctets : continuationOctets;
    // Cuts at the end of the previous character once the current one no longer fits. With 150
    // ASCII letters the pieces hold 75, 74 and 1. The second condition keeps a character that is
    // larger than the room whole and prevents empty lines.
    if (end - lineStart > room && previous > lineStart) {
      folded.append(line.substr(lineStart, previous - lineStart));
      folded += "\r\n ";
      lineStart = previous;
      first = false;
    }
    previous = end;
  }
  folded.append(line.substr(lineStart));
  return folded;
}

std::string icsDuration(long long minutes) {
  // Zero counts as before the start and gives "-PT0M".
  if (minutes >= 0) return "-PT" + std::to_string(minutes) + "M";
  return "PT" + std::to_string(-minutes) + "M";
}

std::vector<std::string> vevent(const Event& event, bool series, const std::string& stamp) {
  std::vector<std::string> lines{"BEGIN:VEVENT", "UID:" + icsEscape(uidOf(event, series)), "DTSTAMP:" + stamp};
  const Instant start = event.start.value_or(Instant{});
  const Instant end = event.end.value_or(start);
  if (event.allDay) {
    lines.push_back("DTSTART;VALUE=DATE:" + icsDay(start));
    // In iCalendar the end date is exclusive, while the stored end lies in the last day. An event
    // from the 10th to the 12th is written with the 13th.
    lines.push_back("DTEND;VALUE=DATE:" + icsDay(addLocalDays(startOfLocalDay(end), 1)));
  } else {
    lines.push_back("DTSTART:" + icsUTC(start));
    lines.push_back("DTEND:" + icsUTC(end));
  }
  lines.push_back("SUMMARY:" + icsEscape(event.title));
  if (!event.location.empty()) lines.push_back("LOCATION:" + icsEscape(event.location));
  if (!event.notes.empty()) lines.push_back("DESCRIPTION:" + icsEscape(event.notes));
  // Not escaped: the value is a URI, not text, and backslashes would change it.
  if (!event.url.empty()) lines.push_back("URL:" + event.url);
  if (series && !event.rules.empty()) lines.push_back("RRULE:" + rruleText(event.rules.front(), event.allDay));
  if (event.availability == Availability::free) lines.push_back("TRANSP:TRANSPARENT");
  if (event.status == EventStatus::canceled) lines.push_back("STATUS:CANCELLED");
  for (const Alarm& alarm : event.alarms) addAlarm(lines, alarm, event.title);
  lines.push_back("END:VEVENT");
  return lines;
}

// Repetitions of one series are merged, and the limits apply to what is left after that.
Json exportICS(EventStore& store, const std::vector<Event>& events, bool occurrenceOnly) {
  const std::string stamp = icsUTC(now());
  std::string body;
  std::set<std::string> seenSeries;
  std::vector<std::string> notes;
  std::size_t count = 0;
  std::size_t octets = 0;
  bool truncated = false;
  for (const Event& occurrence : events) {
    const bool series = exportedAsSeries(occurrence) && !occurrenceOnly;
    Event source = occurrence;
    if (series) {
      // The first occurrence met writes the series; later ones with the same item id are skipped
      // before they can count towards the limits.
      if (!seenSeries.insert(occurrence.itemId).second) continue;
      if (!occurrence.eventId.empty()) {
        // The event found by id replaces the occurrence, so the block describes the series. If
        // nothing is found, the occurrence itself is written.
        if (auto whole = store.eventWithEventId(occurrence.eventId)) source = std::move(*whole);
      }
      if (occurrence.detached || source.detached) {
        notes.push_back("\"" + occurrence.title + "\": occurrences changed one by one are exported as the plain series rule.");
      }
    }
    std::string block;
    for (const std::string& line : vevent(source, series, stamp)) block += icsFold(line) + "\r\n";
    // Tested when a further event is ready, so exactly 500 events are not reported as truncated.
    // Blocks are added whole or not at all, so the text never ends inside an event.
    if (count == mostEvents) {
      truncated = true;
      break;
    }
    if (octets + block.size() > mostOctets) {
      truncated = true;
      break;
    }
    octets += block.size();
    body += block;
    ++count;
  }
  Json reply{{"ics", header() + body + "END:VCALENDAR\r\n"}, {"count", count}, {"truncated", truncated}};
  if (!notes.empty()) {
    if (notes.size() > mostNotes) notes.resize(mostNotes);
    reply["notes"] = notes;
  }
  return reply;
}

Json exportEvents(EventStore& store, ListingCache& cache, const Params& params) {
  const bool occurrenceOnly = params.boolean("occurrence_only").value_or(false);
  std::vector<Event> events;
  // An id takes precedence: window, calendars and query are then not read.
  if (const auto id = params.string("event_id")) {
    events.push_back(resolveEvent(store, *id));
  } else {
    const EventWindow window = eventWindow(params);
    const auto query = params.string("query");
    const auto calendars = eventCalendars(store, params);
    const std::shared_ptr<const Listing> listing = windowListing(store, cache, window, calendars);
    const std::string folded = query ? foldedForMatching(*query) : std::string();
    for (const Event& e : listing->events) {  // the store's order, which the sort below keeps for equal starts
      if (!query || matchesQuery(e, folded)) events.push_back(e);
    }
    // The limits cut from the end, so this order decides what survives: the earliest events. Those
    // without a start come first.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.start.value_or(Instant::min()) < b.start.value_or(Instant::min());
    });
  }
  return exportICS(store, events, occurrenceOnly);
}

}  // namespace mirl
