/*
 * Binds the reminders.* method names to their handlers. Most list methods come ready made from
 * reminderListHandlers, while the others are plain functions over an EventStore that a wrapper
 * turns into handlers. Reading and creating go through `guarded`; updating, completing and
 * deleting, which start from an existing reminder, go through `change`.
 */
#include "reminders/reminder_methods.h"

#include "calendar/calendar_methods.h"
#include "platform/event_store_box.h"
#include "reminders/reminder_changes.h"
#include "reminders/reminder_fetch.h"

namespace mirl {

void registerReminders(Router& router, const Platform& platform) {
  const ReminderListHandlers lists = reminderListHandlers(platform);
  const auto guarded = [&platform](StoreHandler work) {
    return guardedStoreHandler(platform, EntityType::reminder, std::move(work));
  };
  router.add("reminders.status", lists.status);
  router.add("reminders.sources", lists.sources);
  router.add("reminders.lists.list", lists.list);
  router.add("reminders.lists.get", guarded(getReminderList));
  router.add("reminders.lists.create", lists.create);
  router.add("reminders.lists.update", lists.update);
  router.add("reminders.lists.delete", lists.remove);
  // The lambda keeps its own copy of `eventStores` to reach the listing cache on each call, so
  // that a later page can find the listing an earlier one left there.
  router.add("reminders.items.list",
             guarded([boxes = platform.eventStores](EventStore& store, const Params& params) -> HandlerResult {
               return listReminders(store, boxes->reminderListings(), params);
             }));
  router.add("reminders.items.get", guarded(getReminder));
  router.add("reminders.items.create", guarded(createReminder));
  const auto change = [&platform](StoreHandler work) {
    return guardedItemChange(platform, EntityType::reminder, std::move(work));
  };
  router.add("reminders.items.update", change(updateReminder));
  router.add("reminders.items.complete", change(completeReminder));
  router.add("reminders.items.delete", change(deleteReminder));
}

}  // namespace mirl
