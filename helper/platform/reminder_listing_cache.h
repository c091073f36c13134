// Finished reminder listings kept between requests, so that every page of a listing costs only
// its own rows while the store stays unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/listing_cache.h"
#include "platform/reminder_items.h"

namespace mirl {

// What a listing was worked out from: the status, the lists asked for (absent: all), the due
// window, the folded query text, the local clock (localClockIdentity: day-only due dates fall
// at its midnights) and the store's generation.
struct ReminderListingKey {
  ReminderStatus status = ReminderStatus::all;
  std::optional<std::vector<std::string>> calendarIds;
  std::optional<Instant> dueAfter;
  std::optional<Instant> dueBefore;
  std::optional<std::string> query;
  std::string localClock;
  std::uint64_t generation = 0;
  bool operator==(const ReminderListingKey&) const = default;
};

// The reminders that passed the filters, in the listing's order.
struct ReminderListing {
  std::vector<Reminder> reminders;
};

inline std::size_t approximateBytes(const Reminder& r) {
  const auto text = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
  std::size_t bytes = sizeof(Reminder);
  for (const std::string* s : {&r.itemId, &r.externalId, &r.calendarId, &r.title, &r.notes, &r.url}) bytes += text(*s);
  if (r.due) bytes += text(r.due->timeZone);
  if (r.start) bytes += text(r.start->timeZone);
  bytes += r.alarms.capacity() * sizeof(ReminderAlarm) + r.rules.capacity() * sizeof(RecurrenceRule);
  for (const ReminderAlarm& alarm : r.alarms) {
    if (alarm.location) bytes += text(alarm.location->title);
  }
  return bytes;
}

inline std::size_t approximateBytes(const ReminderListing& listing) {
  std::size_t bytes = sizeof(ReminderListing) + (listing.reminders.capacity() - listing.reminders.size()) * sizeof(Reminder);
  for (const Reminder& r : listing.reminders) bytes += approximateBytes(r);
  return bytes;
}

inline std::size_t itemCount(const ReminderListing& listing) { return listing.reminders.size(); }

// What the reminder listings may take: a few listings of tens of thousands of reminders
// (5,000 reminders with short notes take about 2 MB).
inline constexpr std::size_t reminderListingBudget = std::size_t{64} << 20;

class ReminderListingCache : public KeptListings<ReminderListingKey, ReminderListing> {
 public:
  explicit ReminderListingCache(std::size_t budgetBytes = reminderListingBudget) : KeptListings(budgetBytes) {}
};

}  // namespace mirl
