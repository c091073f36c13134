// The event id every event method uses and the JSON rows of events, attendees and alarms.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "bridge/json.h"
#include "platform/event_store.h"

namespace mirl {

// The item identifier, and for an occurrence of a series (or a detached one) "@" and its local
// start time, so that every occurrence has an id of its own.
std::string eventIdOf(const Event& event);

bool isRecurring(const Event& event);

// The event calendars by id, for the calendar titles of rows.
using CalendarIndex = std::map<std::string, Calendar>;
CalendarIndex eventCalendarIndex(EventStore& store);

// The summary row, or with `detail` the full one.
Json eventRow(const Event& event, const CalendarIndex& calendars, bool detail);

// Appends the summary row as a reply serialises it (the bytes replyText writes for
// eventRow(event, calendars, false)), written straight to text for long listings.
void appendSummaryRow(std::string& out, const Event& event, const CalendarIndex& calendars);

// The address of a "mailto:" participant, as stored; absent for any other kind of address.
std::optional<std::string> participantEmail(const Participant& participant);
// The name, else the address, else the URL.
std::string participantName(const Participant& participant);

// The participant status word ("accepted", "in_process", ...).
const char* participantStatusWord(ParticipantStatus status);

}  // namespace mirl
