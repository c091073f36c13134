/*
 * Gives desktop store tests one shared connection to the data server of a private session, and a
 * known starting state in it. The connection is made once per process, so data left by one test is
 * still there for the next until `freshDesktopData` clears it. That function removes or empties
 * what it finds, then adds a new calendar and task list through `addLocalSource` and makes them
 * the defaults. Failing to add a source throws, while failures during clearing are passed over.
 */
#include "eds_rig.h"

#include "platform/linux/desktop_stores/eds_sources.h"

#include <stdexcept>

namespace mirl::test {
namespace {

// Occurrences changed on their own share the UID of their series, so one UID can be listed twice.
// The first removal takes the whole series; a second one finds nothing, and its failure is
// ignored.
void emptyCalendar(eds::Connection& eds, ESource* source, ECalClientSourceType type) {
  ECalClient* client = eds.calendar(source, type);
  if (client == nullptr) return;
  GSList* ids = nullptr;
  GError* error = nullptr;
  if (!e_cal_client_get_object_list_as_comps_sync(client, "#t", &ids, nullptr, &error)) {
    g_clear_error(&error);
    return;
  }
  for (GSList* each = ids; each != nullptr; each = each->next) {
    const char* uid = e_cal_component_get_uid(static_cast<ECalComponent*>(each->data));
    e_cal_client_remove_object_sync(client, uid, nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                    nullptr);
  }
  // Freed only after the loop, since `uid` points into the component it was read from.
  g_slist_free_full(ids, g_object_unref);
  eds.changed(e_source_get_uid(source));
}

void emptyBook(eds::Connection& eds, ESource* source) {
  EBookClient* client = eds.book(source);
  if (client == nullptr) return;
  GSList* uids = nullptr;
  if (!e_book_client_get_contacts_uids_sync(client, "", &uids, nullptr, nullptr)) return;
  if (uids != nullptr) e_book_client_remove_contacts_sync(client, uids, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr);
  // The list holds plain strings here, hence `g_free` and not `g_object_unref`.
  g_slist_free_full(uids, g_free);
  eds.changed(e_source_get_uid(source));
}

}  // namespace

std::shared_ptr<eds::Connection> edsConnection() {
  // Comes first so that the private session is up before anything below asks for the session bus.
  PrivateDesktopSession::shared();
  // The session bus goes before the process ends; GLib would end the process on that.
  static const bool stays = [] {
    // GLib shares one session bus connection within a process, so the setting also holds for other
    // code using that connection.
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return true;
  }();
  (void)stays;
  static const std::shared_ptr<eds::Connection> connection = std::make_shared<eds::Connection>();
  return connection;
}

std::string addLocalSource(eds::Connection& eds, const char* extension, const std::string& title) {
  GError* error = nullptr;
  GObjectPtr<ESource> scratch(e_source_new(nullptr, nullptr, &error));
  if (!scratch) throw std::runtime_error(eds::messageOf(error));
  e_source_set_parent(scratch.get(), "local-stub");
  e_source_set_display_name(scratch.get(), title.c_str());
  // `extension` must name a kind that has a backend, as calendars, task lists and address books
  // do, or this cast does not hold.
  e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(scratch.get(), extension)), "local");
  if (!e_source_registry_commit_source_sync(eds.registry(), scratch.get(), nullptr, &error)) {
    throw std::runtime_error(eds::messageOf(error));
  }
  return e_source_get_uid(scratch.get());
}

void freshDesktopData(eds::Connection& eds) {
  for (const char* extension : {E_SOURCE_EXTENSION_CALENDAR, E_SOURCE_EXTENSION_TASK_LIST, E_SOURCE_EXTENSION_ADDRESS_BOOK}) {
    for (const auto& source : eds.sources(extension)) {
      // Removable sources go entirely. Those that can't be removed stay and are emptied instead:
      // address books whatever their backend, calendars and task lists only when local.
      if (e_source_get_removable(source.get())) {
        e_source_remove_sync(source.get(), nullptr, nullptr);
      } else if (extension == std::string(E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
        emptyBook(eds, source.get());
      } else if (eds::backendOf(source.get(), extension) == "local") {
        emptyCalendar(eds, source.get(),
                      extension == std::string(E_SOURCE_EXTENSION_CALENDAR) ? E_CAL_CLIENT_SOURCE_TYPE_EVENTS
                                                                            : E_CAL_CLIENT_SOURCE_TYPE_TASKS);
      }
    }
  }
  // Added after the clearing loop, which would otherwise remove them again.
  const GObjectPtr<ESource> calendar = eds.source(addLocalSource(eds, E_SOURCE_EXTENSION_CALENDAR, "Calendar"));
  const GObjectPtr<ESource> list = eds.source(addLocalSource(eds, E_SOURCE_EXTENSION_TASK_LIST, "Reminders"));
  if (!calendar || !list) throw std::runtime_error("the new sources did not appear in the registry");
  e_source_registry_set_default_calendar(eds.registry(), calendar.get());
  e_source_registry_set_default_task_list(eds.registry(), list.get());
  eds.changed();
}

}  // namespace mirl::test
