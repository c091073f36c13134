// Calendar objects moved between the data server and the iCalendar code the vdir store uses:
// one item (a series with its detached occurrences) read into a VCALENDAR, and written back whole.
#pragma once

#include <libecal/libecal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/ical_values.h"

namespace mirl::eds {

// The components of one UID as the data server holds them, the one without RECURRENCE-ID first.
struct UidComponents {
  std::string uid;
  std::vector<ical::ComponentPtr> components;
};

// Every object of the calendar, grouped by UID in the order the UIDs first come. Throws
// StoreRefusal when the calendar cannot be read.
std::vector<UidComponents> componentsByUid(ECalClient* client);
// The components of one UID; empty when the calendar holds none.
UidComponents componentsOf(ECalClient* client, const std::string& uid);

// One event item as read: its components in one VCALENDAR, and what expanding it needs.
struct StoredItem {
  event_items::ItemFile file;
  event_items::ItemDigest digest;
};
// Absent when the components hold no event.
std::shared_ptr<const StoredItem> itemOf(UidComponents& read, ical::ItemContext context);
// A copy of a stored item to change.
event_items::ItemFile editable(const StoredItem& item);

// The VCALENDAR of `uid`'s components (the zones they need added by the code that changes them).
ical::ComponentPtr calendarOf(UidComponents& read);

// Replaces every component of the UIDs of `roots` (VCALENDARs) with theirs, in one call: a
// series' detached occurrences that a root no longer holds are gone afterwards. Throws
// StoreRefusal with `what` ("The event") in its text.
void replaceItems(ECalClient* client, const std::vector<icalcomponent*>& roots, const std::string& what);
// Removes every component of `uid`. Throws StoreRefusal.
void removeItem(ECalClient* client, const std::string& uid, const std::string& what);

}  // namespace mirl::eds
