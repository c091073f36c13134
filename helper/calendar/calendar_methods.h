// The method tables of calendar containers (calendar.*) and reminder lists (reminders.*).
#pragma once

#include "bridge/router.h"
#include "platform/event_store.h"
#include "platform/platform.h"

namespace mirl {

void registerCalendar(Router& router, const Platform& platform);

// Work on the shared store, run only once the guard of the type lets it.
using StoreHandler = std::function<HandlerResult(EventStore&, const Params&)>;
Handler guardedStoreHandler(const Platform& platform, EntityType type, StoreHandler work);
// The same for work that reads an item and saves it changed: such work takes turns.
Handler guardedItemChange(const Platform& platform, EntityType type, StoreHandler work);

// The reminder-list methods, which the reminders group registers in its own order among the
// reminder-item methods.
struct ReminderListHandlers {
  Handler status;
  Handler sources;
  Handler list;
  Handler create;
  Handler update;
  Handler remove;
};
ReminderListHandlers reminderListHandlers(const Platform& platform);

}  // namespace mirl
