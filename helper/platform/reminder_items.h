// What a reminder list holds: reminders with their dates, completion, alarms and repetition.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/local_time.h"
#include "platform/calendar_items.h"

namespace mirl {

// A due or start date as the store keeps it: a calendar day, with or without a time of day,
// and the zone the time is read in. `instant` is what the components denote (a day without a
// time: its local midnight), worked out by the store from its zone data.
struct DateComponents {
  int year = 1970;
  int month = 1;
  int day = 1;
  bool hasTime = false;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::string timeZone;  // an IANA name, "UTC", or empty for this machine's zone
  Instant instant;
  bool operator==(const DateComponents&) const = default;
};

// Where a location alarm fires: the structured location of the alarm.
struct AlarmLocation {
  std::string title;
  std::optional<double> latitude;
  std::optional<double> longitude;
  double radius = 0;  // metres; 0 when unset
  bool operator==(const AlarmLocation&) const = default;
};

enum class Proximity { none, enter, leave };

// At a fixed instant, at an offset in seconds from the due date (negative: before it), or on
// arriving at or leaving a place.
struct ReminderAlarm {
  std::optional<Instant> absolute;
  double relativeSeconds = 0;
  std::optional<AlarmLocation> location;
  Proximity proximity = Proximity::none;
  bool operator==(const ReminderAlarm&) const = default;
};

struct Reminder {
  std::string itemId;      // stable; empty for an unsaved reminder
  std::string externalId;  // the iCalendar UID
  std::string calendarId;
  std::string title;
  std::string notes;
  std::string url;
  int priority = 0;  // 0 none, 1 highest ... 9 lowest
  std::optional<DateComponents> due;
  std::optional<DateComponents> start;
  bool completed = false;
  std::optional<Instant> completionDate;
  std::vector<ReminderAlarm> alarms;
  std::vector<RecurrenceRule> rules;
  std::optional<Instant> created;
  std::optional<Instant> modified;
  // The reminder as the caller read it before changing it (see Event::asRead).
  std::shared_ptr<const Reminder> asRead;
};

// Which reminders a fetch returns.
enum class ReminderStatus { incomplete, completed, all };

inline bool hasStatus(const Reminder& r, ReminderStatus status) {
  switch (status) {
    case ReminderStatus::incomplete: return !r.completed;
    case ReminderStatus::completed: return r.completed;
    case ReminderStatus::all: return true;
  }
  return true;
}

}  // namespace mirl
