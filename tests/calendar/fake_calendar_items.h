// The events and reminders of the in-memory calendar store: single events, daily and weekly
// series with their changed and removed occurrences, and reminders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/local_time.h"
#include "platform/event_store.h"

namespace mirl::test {

// Series repeat on the machine's wall clock (the store keeps no zone data of its own), so a
// weekly event keeps its hour across a change of summer time. Rules other than plain daily or
// weekly ones with a count or an end are declined.
class FakeCalendarItems {
 public:
  // Events of `calendars` overlapping [start, end), series expanded, at most `limit`.
  std::vector<Event> events(Instant start, Instant end, const std::vector<std::string>& calendars,
                            std::size_t limit) const {
    std::vector<Event> found;
    for (const auto& [id, item] : events_) {
      if (std::find(calendars.begin(), calendars.end(), item.master.calendarId) == calendars.end()) continue;
      for (const Event& occurrence : occurrences(item, end)) {
        if (found.size() >= limit) return found;
        if (overlaps(occurrence, start, end)) found.push_back(occurrence);
      }
    }
    return found;
  }

  std::optional<Event> event(const std::string& itemId) const {
    const auto it = events_.find(itemId);
    if (it == events_.end()) return std::nullopt;
    return it->second.master;
  }

  bool has(const std::string& itemId) const { return events_.count(itemId) > 0; }

  Event add(Event event) {
    checkRules(event);
    event.itemId = event.eventId = "EV-" + std::to_string(++made_);
    if (event.externalId.empty()) event.externalId = "fake-" + event.itemId;
    event.detached = false;
    event.occurrenceDate = event.start;
    event.modified = now();
    events_[event.itemId].master = event;
    return event;
  }

  Event change(const Event& event, Span span) {
    StoredEvent& item = stored(event.itemId);
    checkRules(event);
    const bool first = !event.occurrenceDate || event.occurrenceDate == item.master.start;
    if (item.master.rules.empty() || (first && span == Span::futureEvents)) {
      Event master = event;
      master.detached = false;
      master.occurrenceDate = master.start;
      master.modified = now();
      item.master = master;
      return master;
    }
    if (span == Span::thisEvent) {
      Event changed = event;
      changed.detached = true;
      changed.modified = now();
      item.overrides[*event.occurrenceDate] = changed;
      return changed;
    }
    // This occurrence and the later ones become a series of their own.
    Event rest = event;
    rest.itemId.clear();
    rest.externalId.clear();
    rest.rules = item.master.rules;
    const int before = endBefore(item, *event.occurrenceDate);
    if (rest.rules[0].count > 0) rest.rules[0].count -= before;
    return add(rest);
  }

  void remove(const Event& event, Span span) {
    StoredEvent& item = stored(event.itemId);
    const bool first = !event.occurrenceDate || event.occurrenceDate == item.master.start;
    if (item.master.rules.empty() || (first && span == Span::futureEvents)) {
      events_.erase(event.itemId);
    } else if (span == Span::thisEvent) {
      item.removed.push_back(*event.occurrenceDate);
      item.overrides.erase(*event.occurrenceDate);
    } else {
      endBefore(item, *event.occurrenceDate);
    }
  }

  void removeCalendar(const std::string& calendarId) {
    std::erase_if(events_, [&](const auto& entry) { return entry.second.master.calendarId == calendarId; });
    std::erase_if(reminders_, [&](const Reminder& r) { return r.calendarId == calendarId; });
  }

  std::vector<Reminder> reminders(ReminderStatus status, const std::vector<std::string>& lists) const {
    std::vector<Reminder> found;
    for (const Reminder& r : reminders_) {
      if (std::find(lists.begin(), lists.end(), r.calendarId) == lists.end()) continue;
      if (hasStatus(r, status)) found.push_back(r);
    }
    return found;
  }

  std::optional<Reminder> reminder(const std::string& itemId) const {
    for (const Reminder& r : reminders_) {
      if (r.itemId == itemId) return r;
    }
    return std::nullopt;
  }

  Reminder save(Reminder reminder) {
    if (reminder.due) reminder.due->instant = instantOf(*reminder.due);
    if (reminder.start) reminder.start->instant = instantOf(*reminder.start);
    reminder.modified = now();
    if (reminder.itemId.empty()) {
      reminder.itemId = "RE-" + std::to_string(++made_);
      if (reminder.externalId.empty()) reminder.externalId = "fake-" + reminder.itemId;
      reminder.created = reminder.modified;
      reminders_.push_back(reminder);
      return reminder;
    }
    storedReminder(reminder.itemId) = reminder;
    return reminder;
  }

  void remove(const Reminder& reminder) {
    storedReminder(reminder.itemId);
    std::erase_if(reminders_, [&](const Reminder& r) { return r.itemId == reminder.itemId; });
  }

 private:
  struct StoredEvent {
    Event master;                         // the single event, or the series' first occurrence
    std::map<Instant, Event> overrides;   // changed occurrences by their first start
    std::vector<Instant> removed;         // removed occurrences by their first start
  };

  static void checkRules(const Event& event) {
    if (!event.start || !event.end) throw StoreRefusal("An event needs a start and an end");
    if (event.rules.size() > 1) throw StoreRefusal("This store repeats an event by one rule only");
    for (const RecurrenceRule& rule : event.rules) {
      const bool plain = rule.daysOfWeek.empty() && rule.daysOfMonth.empty() && rule.monthsOfYear.empty() &&
                         rule.weeksOfYear.empty() && rule.daysOfYear.empty() && rule.setPositions.empty();
      const bool daily = rule.frequency == Frequency::daily || rule.frequency == Frequency::weekly;
      if (!plain || !daily || rule.interval < 1) throw StoreRefusal("This store repeats daily and weekly only");
    }
  }

  // An all-day event takes its days whole: up to the midnight after the day its end falls on.
  static bool overlaps(const Event& e, Instant start, Instant end) {
    const Instant until = e.allDay ? addLocalDays(startOfLocalDay(*e.end), 1) : *e.end;
    if (*e.start == until) return *e.start >= start && *e.start < end;
    return *e.start < end && until > start;
  }

  // The start of the n-th occurrence on the wall clock.
  static Instant nthStart(const Event& master, std::int64_t n) {
    const RecurrenceRule& rule = master.rules[0];
    const std::int64_t step = rule.interval * (rule.frequency == Frequency::weekly ? 7 : 1);
    CivilTime wall = toLocal(*master.start).civil;
    const CivilTime day = civilFromDays(daysFromCivil(wall.year, wall.month, wall.day) + n * step);
    wall.year = day.year;
    wall.month = day.month;
    wall.day = day.day;
    return fromLocal(wall);
  }

  // Every occurrence that starts before `end`, changed ones as changed, removed ones left out.
  static std::vector<Event> occurrences(const StoredEvent& item, Instant end) {
    if (item.master.rules.empty()) return {item.master};
    const RecurrenceRule& rule = item.master.rules[0];
    std::vector<Event> found;
    for (std::int64_t n = 0; rule.count == 0 || n < rule.count; ++n) {
      const Instant start = nthStart(item.master, n);
      if ((rule.until && start > *rule.until) || start >= end + std::chrono::hours(24 * 366)) break;
      if (std::find(item.removed.begin(), item.removed.end(), start) != item.removed.end()) continue;
      if (const auto changed = item.overrides.find(start); changed != item.overrides.end()) {
        found.push_back(changed->second);
        continue;
      }
      Event occurrence = item.master;
      occurrence.start = start;
      occurrence.end = start + (*item.master.end - *item.master.start);
      occurrence.occurrenceDate = start;
      found.push_back(occurrence);
    }
    return found;
  }

  // Ends the series before the occurrence first due at `at`; the number of occurrences it keeps.
  static int endBefore(StoredEvent& item, Instant at) {
    int kept = 0;
    while (nthStart(item.master, kept) < at) ++kept;
    RecurrenceRule& rule = item.master.rules[0];
    rule.count = kept;
    rule.until.reset();
    std::erase_if(item.overrides, [&](const auto& entry) { return entry.first >= at; });
    return kept;
  }

  // What the components denote on this machine's clock (or in UTC); other zones are declined.
  static Instant instantOf(const DateComponents& date) {
    const CivilTime wall{date.year, date.month, date.day, date.hasTime ? date.hour : 0,
                         date.hasTime ? date.minute : 0, date.hasTime ? date.second : 0};
    if (date.timeZone == "UTC") return utcInstant(wall);
    if (!date.timeZone.empty() && date.timeZone != currentZoneName()) {
      throw StoreRefusal("This store reads dates on this machine's clock or in UTC only");
    }
    return fromLocal(wall);
  }

  StoredEvent& stored(const std::string& itemId) {
    const auto it = events_.find(itemId);
    if (it == events_.end()) throw StoreRefusal("The event no longer exists");
    return it->second;
  }

  Reminder& storedReminder(const std::string& itemId) {
    for (Reminder& r : reminders_) {
      if (r.itemId == itemId) return r;
    }
    throw StoreRefusal("The reminder no longer exists");
  }

  std::map<std::string, StoredEvent> events_;
  std::vector<Reminder> reminders_;  // store order
  int made_ = 0;
};

}  // namespace mirl::test
