/*
 * Small factories make the store work for an entity type, and a guard wrapper turns that work into
 * a Handler for the router. On a request the wrapper checks access for the type, fetches the store
 * from the platform's box and hands it to the work with the params; status needs no store and has
 * no wrapper. Calendars and reminder lists share the factories, told apart by the entity type and
 * key names given at registration. Event updates and deletes also take a turn before they touch
 * the store.
 */
#include "calendar/calendar_methods.h"

#include "bridge/helper_error.h"
#include "calendar/container_changes.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"
#include "calendar/ek_status.h"
#include "calendar/event_changes.h"
#include "calendar/event_export.h"
#include "calendar/event_listing.h"
#include "permissions/guards.h"
#include "platform/event_store_box.h"

namespace mirl {
namespace {

Handler guarded(const Platform& platform, EntityType type, StoreHandler work) {
  return guardedStoreHandler(platform, type, std::move(work));
}

// Not wrapped in the guard, so status is reported without ensureEvents having to pass first.
Handler statusHandler(const Platform& platform, EntityType type) {
  return [platform, type](const Params&) -> std::optional<Json> { return ekStatus(platform, type); };
}

// Work that reuses the listings of the shared store's box.
template <typename Work>
StoreHandler withListings(const Platform& platform, Work work) {
  // The box is captured at registration but listings() is called per request, so a run uses what
  // the box gives at that time.
  return [boxes = platform.eventStores, work](EventStore& store, const Params& params) -> HandlerResult {
    return work(store, boxes->listings(), params);
  };
}

StoreHandler sourcesHandler(EntityType type) {
  return [type](EventStore& store, const Params&) {
    return Json{{"sources", sourcesList(store, type)}};
  };
}

// The lambda keeps the `key` pointer, not its text, so the string must outlive the handler; the
// callers pass literals.
StoreHandler listHandler(EntityType type, const char* key) {
  return [type, key](EventStore& store, const Params& params) {
    const auto fallback = store.defaultCalendar(type);
    // Having no default container is not an error: the rows are then built with an absent default
    // id.
    const std::optional<std::string> defaultId =
        fallback ? std::optional<std::string>(fallback->id) : std::nullopt;
    Json rows = Json::array();
    for (const Calendar& c : containers(store, type, params.boolean("writable_only").value_or(false),
                                        params.string("source_id"))) {
      rows.push_back(containerRow(c, defaultId));
    }
    return Json{{key, std::move(rows)}};
  };
}

StoreHandler getHandler(EntityType type, const char* idKey) {
  return [type, idKey](EventStore& store, const Params& params) {
    const auto id = params.string(idKey);
    if (!id) throw invalidArgs(std::string(idKey) + " is required");
    // A missing id is refused above; an unknown one makes containerById throw.
    return containerRow(store, containerById(store, type, *id), type);
  };
}

StoreHandler createHandler(EntityType type) {
  return [type](EventStore& store, const Params& params) {
    return createContainer(store, type, params);
  };
}

StoreHandler updateHandler(EntityType type, const char* idKey) {
  return [type, idKey](EventStore& store, const Params& params) {
    return updateContainer(store, type, params, idKey);
  };
}

StoreHandler deleteHandler(EntityType type, const char* idKey) {
  return [type, idKey](EventStore& store, const Params& params) {
    return deleteContainer(store, type, params, idKey);
  };
}

}  // namespace

Handler guardedStoreHandler(const Platform& platform, EntityType type, StoreHandler work) {
  // Captures the platform by value because the handler stays in the router after registration
  // returns, when a reference could dangle.
  return [platform, type, work = std::move(work)](const Params& params) {
    // Must come first: when it throws, the store is not fetched and the work does not run.
    ensureEvents(*platform.privacy, type);
    return work(platform.eventStores->store(), params);
  };
}

Handler guardedItemChange(const Platform& platform, EntityType type, StoreHandler work) {
  return [platform, type, work = std::move(work)](const Params& params) {
    ensureEvents(*platform.privacy, type);
    // Taken before the work reads anything, and named so that it lives until the lambda returns;
    // an unnamed temporary would be gone before the store is even fetched.
    const auto turn = platform.eventStores->changing();
    return work(platform.eventStores->store(), params);
  };
}

void registerCalendar(Router& router, const Platform& platform) {
  const EntityType e = EntityType::event;
  router.add("calendar.status", statusHandler(platform, e));
  router.add("calendar.sources", guarded(platform, e, sourcesHandler(e)));
  router.add("calendar.calendars.list", guarded(platform, e, listHandler(e, "calendars")));
  router.add("calendar.calendars.get", guarded(platform, e, getHandler(e, "calendar_id")));
  router.add("calendar.calendars.create", guarded(platform, e, createHandler(e)));
  router.add("calendar.calendars.update", guarded(platform, e, updateHandler(e, "calendar_id")));
  router.add("calendar.calendars.delete", guarded(platform, e, deleteHandler(e, "calendar_id")));
  router.add("calendar.events.list", guarded(platform, e, withListings(platform, listEvents)));
  router.add("calendar.events.get", guarded(platform, e, getEvent));
  router.add("calendar.events.create", guarded(platform, e, createEvent));
  // Update and delete take turns, so that two requests for one event do not both read it before
  // either has saved.
  router.add("calendar.events.update", guardedItemChange(platform, e, updateEvent));
  router.add("calendar.events.delete", guardedItemChange(platform, e, deleteEvent));
  router.add("calendar.events.export", guarded(platform, e, withListings(platform, exportEvents)));
}

ReminderListHandlers reminderListHandlers(const Platform& platform) {
  const EntityType r = EntityType::reminder;
  // Filled by position, and the fields are all Handlers, so swapped entries would still compile:
  // keep to the order of the struct.
  return {statusHandler(platform, r),
          guarded(platform, r, sourcesHandler(r)),
          guarded(platform, r, listHandler(r, "lists")),
          guarded(platform, r, createHandler(r)),
          guarded(platform, r, updateHandler(r, "list_id")),
          guarded(platform, r, deleteHandler(r, "list_id"))};
}

}  // namespace mirl
