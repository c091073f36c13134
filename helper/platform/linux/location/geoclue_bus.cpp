/*
 * Talks to GeoClue over a system bus connection of its own, opened on demand and replaced once it
 * has closed. Asynchronous calls are counted while in flight, and their replies come back through
 * onReply, which hands them to the caller's handler. An epoch number tells one connection from the
 * next, so that state tied to an old one is not used on its successor. Destruction runs on the
 * worker's context and drains the calls before the connection goes.
 */
#include "platform/linux/location/geoclue_bus.h"

#include <utility>

#include "bridge/one_shot.h"

namespace mirl {
namespace {

// Travels through GDBus as the call's user data: call() gives up ownership of it and onReply takes
// it back.
struct PendingReply {
  std::atomic<int>* outstanding;
  GeoClueBus::ReplyHandler handle;
};

}  // namespace

// Cancels the tracked calls, then turns the worker's context until the count of outstanding ones
// is zero, since each reply still writes to that counter. A call without a tracked cancellable is
// waited for until it is answered or times out.
GeoClueBus::~GeoClueBus() {
  OneShot<bool> drained;
  worker.invoke([this, drained] {
    for (const std::weak_ptr<GCancellable>& weak : cancellables_) {
      if (const std::shared_ptr<GCancellable> cancellable = weak.lock()) {
        g_cancellable_cancel(cancellable.get());
      }
    }
    while (outstanding_ > 0) g_main_context_iteration(worker.context(), TRUE);
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    connection_.reset();
    // What GDBus still has to release (signal subscriptions' data) it releases here.
    while (g_main_context_pending(worker.context())) {
      g_main_context_iteration(worker.context(), FALSE);
    }
    drained.resume(true);
  });
  // The members the work above uses go as soon as this returns.
  drained.wait();
}

// Returns a borrowed pointer, or null with `error` filled. A closed connection is dropped and a
// new one made in its place.
GDBusConnection* GeoClueBus::connection(ErrorPtr& error) {
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) return connection_.get();
  connection_.reset();
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw);
  if (address == nullptr) {
    error.reset(raw);
    return nullptr;
  }
  // A private connection, unlike the shared one from g_bus_get, can be closed in the destructor
  // without cutting off other users in the process. The message bus flag makes GDBus introduce
  // itself to the bus daemon, without which it could not call services there.
  GDBusConnection* made = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  g_free(address);
  if (made == nullptr) {
    error.reset(raw);
    return nullptr;
  }
  // Losing the bus must not end the process; the next connection() call opens a new one instead.
  g_dbus_connection_set_exit_on_close(made, FALSE);
  connection_.reset(made);
  ++epoch_;
  return made;
}

// Null unless the connection made under `epoch` is still the open one: after a reconnect from
// epoch 3 to 4, a caller holding 3 gets null.
GDBusConnection* GeoClueBus::connectionOf(std::uint64_t epoch) const {
  if (!connection_ || epoch != epoch_ || g_dbus_connection_is_closed(connection_.get())) {
    return nullptr;
  }
  return connection_.get();
}

// A floating `parameters` is consumed by the call, so the caller must not release it.
void GeoClueBus::call(GDBusConnection* connection, GCancellable* cancellable,
                      const std::string& path, const char* interface, const char* method,
                      GVariant* parameters, int timeoutMilliseconds, ReplyHandler handle) {
  ++outstanding_;
  auto pending = std::make_unique<PendingReply>(PendingReply{&outstanding_, std::move(handle)});
  g_dbus_connection_call(connection, geoclue_names::service, path.c_str(), interface, method,
                         parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds,
                         cancellable, &GeoClueBus::onReply, pending.release());
}

void GeoClueBus::onReply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  GError* raw = nullptr;
  const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  const ErrorPtr error(raw);
  // Counted down before the cancellation check, because the destructor waits for cancelled calls
  // too.
  --*pending->outstanding;
  // A cancelled call belongs to a manager that is gone, or to the end of the bus.
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  pending->handle(reply.get(), error.get());
}

// For calls whose outcome does not matter: no reply is asked for, a failure to send is dropped,
// and the outstanding count is untouched.
void GeoClueBus::send(GDBusConnection* connection, const std::string& path,
                      const char* interface, const char* method, GVariant* parameters) {
  GDBusMessage* message =
      g_dbus_message_new_method_call(geoclue_names::service, path.c_str(), interface, method);
  g_dbus_message_set_body(message, parameters);
  g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  g_dbus_connection_send_message(connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                 nullptr);
  g_object_unref(message);
}

void GeoClueBus::track(const std::shared_ptr<GCancellable>& cancellable) {
  // Entries of managers that are gone are pruned on each addition, which keeps the list from
  // growing for the life of the bus.
  std::erase_if(cancellables_, [](const auto& known) { return known.expired(); });
  cancellables_.push_back(cancellable);
}

// True when the service is running or the bus could start it on demand. Blocks for up to two probe
// timeouts, besides the time to connect.
bool GeoClueBus::serviceReachable() {
  ErrorPtr error;
  GDBusConnection* bus = connection(error);
  if (bus == nullptr) return false;
  auto ask = [bus](const char* method, GVariant* parameters) {
    return VariantPtr(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, geoclueProbeMilliseconds, nullptr, nullptr));
  };
  // A failed or timed-out answer is not taken as a no; the list of activatable names is still
  // asked for.
  if (const VariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", geoclue_names::service))) {
    gboolean has = FALSE;
    g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
  }
  const VariantPtr names = ask("ListActivatableNames", nullptr);
  if (!names) return false;
  GVariantIter* iterator = nullptr;
  g_variant_get(names.get(), "(as)", &iterator);
  bool found = false;
  const gchar* name = nullptr;
  // "&s" borrows each name from the reply, so nothing is freed per step, but `names` must outlive
  // the loop.
  while (g_variant_iter_next(iterator, "&s", &name)) {
    found = found || std::string(name) == geoclue_names::service;
  }
  g_variant_iter_free(iterator);
  return found;
}

}  // namespace mirl
