// Walking rules with BY parts over one year, ten years after their series began: the store's
// own expansion (as a listing walks them) beside libical's iterator walked from DTSTART, which
// the store used for such rules before.
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/calendar_store/ical_values.h"
#include "platform/linux/calendar_store/rule_walk.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

mirl::Instant at(int year) { return mirl::Instant(std::chrono::sys_days(std::chrono::year(year) / 1 / 1)); }

// The median of `runs` timings of `walk`, which gives the starts it found.
template <typename Walk>
std::pair<double, int> timed(int runs, Walk walk) {
  std::vector<double> times;
  int found = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    found = walk();
    times.push_back(microseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], found};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  const char* rules[] = {
      "FREQ=WEEKLY;BYDAY=MO,WE,FR",
      "FREQ=MONTHLY;BYDAY=-1FR",
      "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
      "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
      "FREQ=DAILY;BYHOUR=9,13,17;BYMINUTE=0,30",
      "FREQ=HOURLY;BYHOUR=9,10,11;BYDAY=MO,TU,WE,TH,FR",
  };
  const icaltimetype first = icaltime_from_string("20150105T090000Z");
  const mirl::Instant from = at(2025), stop = at(2026);
  std::printf("rule over 2025 (series from 2015)                         store µs  libical µs  starts\n");
  for (const char* text : rules) {
    const icalrecurrencetype rule = icalrecurrencetype_from_string(text);
    const auto [own, ownFound] = timed(runs, [&] {
      int n = 0;
      mirl::event_items::eachStart(rule, first, from, stop, [&](mirl::Instant s) { return n += s >= from, true; });
      return n;
    });
    const auto [theirs, theirFound] = timed(runs, [&] {
      std::unique_ptr<icalrecur_iterator, decltype(&icalrecur_iterator_free)> it(icalrecur_iterator_new(rule, first),
                                                                                 &icalrecur_iterator_free);
      int n = 0;
      for (icaltimetype t = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it.get())) {
        const mirl::Instant s = mirl::ical::instantOf(t);
        if (s >= stop) break;
        n += s >= from;
      }
      return n;
    });
    std::printf("%-58s %8.1f %11.1f  %d%s\n", text, own, theirs, ownFound, ownFound == theirFound ? "" : " (libical differs)");
  }
}
