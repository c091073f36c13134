// The words an entity type puts into messages: "calendar" or "reminder list", and its method group.
#pragma once

#include <string>

#include "platform/event_store.h"

namespace mirl {

struct ContainerWords {
  std::string kind;     // "calendar" / "reminder list"
  std::string plural;   // "calendars" / "reminder lists"
  std::string group;    // "calendar" / "reminders"
  std::string listing;  // where ids come from: "calendar.list" / "reminders.lists"
};

inline ContainerWords containerWords(EntityType type) {
  if (type == EntityType::event) return {"calendar", "calendars", "calendar", "calendar.list"};
  return {"reminder list", "reminder lists", "reminders", "reminders.lists"};
}

}  // namespace mirl
