// The occurrences python3-recurring-ical-events reads from a calendar file, written the way the
// store's own occurrences are written here, so that the two can be compared line for line.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/dates.h"
#include "platform/calendar_items.h"
#include "platform/linux/calendar_store/event_items.h"
#include "shell_command.h"
#include "tree_fixture.h"

namespace mirl::test {

// What is compared of an occurrence: its start alone, or its start, end and title.
enum class OccurrenceParts { start, startEndTitle };

inline std::string occurrenceTime(Instant instant, bool allDay) {
  return allDay ? *isoDay(instant)
                : std::to_string(std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count());
}

// A timed start as seconds since 1970, an all-day start as its day; the end exclusive.
inline std::string occurrenceText(const Event& e, OccurrenceParts parts) {
  std::string text = occurrenceTime(*e.start, e.allDay);
  if (parts == OccurrenceParts::start) return text;
  return text + " " + occurrenceTime(event_items::exclusiveEnd(e), e.allDay) + " " + e.title;
}

inline std::vector<std::string> occurrenceTexts(const std::vector<Event>& events, OccurrenceParts parts) {
  std::vector<std::string> texts;
  for (const Event& e : events) texts.push_back(occurrenceText(e, parts));
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The occurrences python3-recurring-ical-events gives for `file` between the days `from` and
// `to` (Python date tuples such as "2024, 1, 1"), sorted; `work` holds the script.
inline std::vector<std::string> theirOccurrences(const std::filesystem::path& file, const std::filesystem::path& work,
                                                 const std::string& from, const std::string& to,
                                                 OccurrenceParts parts) {
  const std::filesystem::path script = work / "occurrences.py";
  writeText(script,
            "import sys, datetime, icalendar, recurring_ical_events\n"
            "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
            "def text(t):\n"
            "    return str(int(t.timestamp())) if isinstance(t, datetime.datetime) else t.isoformat()\n"
            "for e in recurring_ical_events.of(cal).between((" + from + "), (" + to + ")):\n"
            "    s = e.decoded('DTSTART')\n"
            "    if sys.argv[2] == 'start':\n"
            "        print(text(s))\n"
            "        continue\n"
            "    end = e.decoded('DTEND') if 'DTEND' in e else s + e.decoded('DURATION') if 'DURATION' in e else s\n"
            "    print(text(s), text(end), str(e.get('SUMMARY', '')))\n");
  const std::string output =
      runShell(std::string(MIRL_SYSTEM_PYTHON) + " " + shellQuoted(script.string()) + " " + shellQuoted(file.string()) +
                   " " + (parts == OccurrenceParts::start ? "start" : "full"),
               work);
  std::vector<std::string> theirs;
  for (std::size_t at = 0, next; (next = output.find('\n', at)) != std::string::npos; at = next + 1) {
    theirs.push_back(output.substr(at, next - at));
  }
  std::sort(theirs.begin(), theirs.end());
  return theirs;
}

}  // namespace mirl::test
