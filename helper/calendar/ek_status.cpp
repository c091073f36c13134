/*
 * Builds a status reply from the privacy state and, when access is granted, from the event store.
 * One authorization word picks the branch: container count and default when granted, otherwise a
 * hint on how to get access.
 */
#include "calendar/ek_status.h"

#include "bridge/local_time.h"
#include "permissions/status_words.h"
#include "platform/event_store_box.h"
#include "platform/privacy_state.h"

namespace mirl {

Json ekStatus(const Platform& platform, EntityType type) {
  const std::string authorization = eventStatus(*platform.privacy, type);
  const bool granted = authorization == status::granted;
  Json reply{{"authorization", authorization},
             {"full_access", granted},
             {"timezone", currentZoneName()},
             {"os_version", platform.privacy->systemVersionText()}};
  if (granted) {
    EventStore& store = platform.eventStores->store();
    reply["containers"] = store.calendars(type).size();
    // The default key is left out when the store has no default container, so readers must treat
    // it as optional.
    if (const auto fallback = store.defaultCalendar(type)) {
      reply["default"] = Json{{"id", fallback->id}, {"name", fallback->title}};
    }
  } else if (authorization == status::notDetermined) {
    reply["hint"] =
        "Not asked yet: the person connects this group in Mirl → Settings → Devices on this "
        "computer (macOS asks once).";
  } else {
    // Reached for any status other than granted and not determined.
    reply["hint"] = std::string("Turn on Mirl in System Settings → Privacy & Security → ") +
                    (type == EntityType::event ? "Calendars" : "Reminders") + " (Full Access).";
  }
  return reply;
}

}  // namespace mirl
