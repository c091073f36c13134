// Prints how long parsing an event with one long DESCRIPTION line takes, line by line as the
// store parses, beside libical's own string parser, to show the cost growing with the length.
#include <libical/ical.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/calendar_store/item_text.h"

namespace {

std::string eventWithNotes(std::size_t bytes) {
  std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:long\r\n"
      "DTSTAMP:20240101T000000Z\r\nDTSTART:20240501T100000Z\r\nSUMMARY:long notes\r\nDESCRIPTION:";
  text.append(bytes, 'x');
  text += "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  return text;
}

template <typename Parse>
double secondsFor(const std::string& text, Parse parse) {
  const auto start = std::chrono::steady_clock::now();
  parse(text);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// With an argument, libical's own parser is timed only up to that many megabytes (it takes
// minutes beyond a few).
int main(int argc, char** argv) {
  const double ownUpTo = argc > 1 ? std::atof(argv[1]) : 5;
  std::printf("%-10s %-14s %s\n", "line", "line by line", "libical's string parser");
  for (const double megabytes : {1.0, 2.0, 5.0, 10.0, 20.0, 100.0}) {
    const std::string text = eventWithNotes(static_cast<std::size_t>(megabytes * 1024 * 1024));
    const double ours = secondsFor(text, [](const std::string& t) { return mirl::ical::parse(t); });
    std::printf("%5.0f MB   %8.3f s", megabytes, ours);
    if (megabytes <= ownUpTo) {
      const double theirs = secondsFor(text, [](const std::string& t) {
        return mirl::ical::ComponentPtr(icalparser_parse_string(t.c_str()));
      });
      std::printf("     %8.3f s", theirs);
    }
    std::printf("\n");
  }
}
