/*
 * Keeps a registry and a set of open clients on one worker thread, and turns the signals they send
 * into counters. A caller asks for a client by source: the first request opens it on the worker,
 * lets its properties settle, keeps it under the source's UID and puts a view on it; later
 * requests get the kept one. Signals from views and registry raise the counters, which readers
 * compare with an earlier value to learn whether to read again. Two locks split the state: lock_
 * guards the open clients, countsLock_ the counts by source, and countsLock_ may be taken while
 * lock_ is held.
 */
#include "platform/linux/desktop_stores/eds_connection.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace mirl::eds {
namespace {

constexpr const char* registryName = "org.gnome.evolution.dataserver.Sources5";

// Local sources never report that they are connected: any other wait would hold every open
// of one for that long, and 0 waits for ever.
constexpr guint32 noWaitForConnected = static_cast<guint32>(-1);

// A source just committed to the registry reaches the data server's factories a moment later,
// and until it has they answer that there is no such source (G_IO_ERROR_NOT_FOUND). An open that
// meets that answer is tried again, for up to two seconds; any other failure ends it at once.
// `tryOpen(GError**)` opens and says whether it did.
template <typename TryOpen>
bool openOnceKnown(TryOpen tryOpen) {
  // 100 attempts have 99 pauses of 20 ms between them, 1.98 seconds in all, plus the time the
  // attempts themselves take.
  constexpr int attempts = 100;
  constexpr auto pause = std::chrono::milliseconds(20);
  for (int attempt = 1;; ++attempt) {
    GError* error = nullptr;
    if (tryOpen(&error)) return true;
    // Looked at before the error is freed on the next line; the answer decides whether another
    // attempt is worth making.
    const bool unknown = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_clear_error(&error);
    if (!unknown || attempt == attempts) return false;
    std::this_thread::sleep_for(pause);
  }
}

// Whether the bus at `address` has `name` running or can start it.
bool busOffers(const std::string& address, const char* name) {
  GError* error = nullptr;
  // A connection of its own, not GLib's shared one, so closing it at the end disturbs no other
  // user of the bus.
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // Each question waits at most 5000 ms. A failure gives null and clears the error, so that the
  // next question starts with an empty one, as GLib requires.
  const auto ask = [&](const char* method, GVariant* arguments) -> GVariant* {
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_clear_error(&error);
    return reply;
  };
  bool offered = false;
  if (GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", name))) {
    g_variant_get(owned, "(b)", &offered);
    g_variant_unref(owned);
  }
  if (!offered) {
    // Reached only when nobody owns the name: a service that is not running still counts if the
    // bus can start it. The "&s" strings are borrowed from `names`, which is therefore released
    // after the loop.
    if (GVariant* names = ask("ListActivatableNames", nullptr)) {
      GVariantIter* iter = nullptr;
      const gchar* each = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (g_variant_iter_next(iter, "&s", &each)) offered = offered || g_strcmp0(each, name) == 0;
      g_variant_iter_free(iter);
      g_variant_unref(names);
    }
  }
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return offered;
}

// The session bus's address as GLib would find it, without starting one (no autolaunch).
std::string sessionBusAddress() {
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named != nullptr && *named != '\0') return named;
  // Only an absolute path is taken, and only when a socket named "bus" is there: /run/user/1000
  // gives unix:path=/run/user/1000/bus. Otherwise the result is empty, which reachable() reads as
  // no bus.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code error;
    if (std::filesystem::is_socket(socket, error)) return "unix:path=" + socket.string();
  }
  return {};
}

}  // namespace

// Takes the error over: the text is copied before the error is freed, and the caller must not use
// the pointer again. A null error gives "unknown failure".
std::string messageOf(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown failure";
  g_clear_error(&error);
  return text;
}

Connection::Connection() {
  std::string failure;
  // The registry is made on the worker so that its signals are delivered by the worker's context.
  // A failure is carried out in `failure` and thrown below on the caller's thread, because work
  // that throws would never reach the point where onWorker's promise is set.
  onWorker([&] {
    GError* error = nullptr;
    registry_.reset(e_source_registry_new_sync(nullptr, &error));
    if (!registry_) {
      failure = messageOf(error);
      return;
    }
    for (const char* signal : {"source-added", "source-removed", "source-changed", "source-enabled",
                               "source-disabled"}) {
      // Swapped, so `this` arrives as the first argument and sourcesCounted can ignore the rest.
      // The ids are kept for the destructor to disconnect.
      registrySignals_.push_back(g_signal_connect_swapped(registry_.get(), signal, G_CALLBACK(&Connection::sourcesCounted), this));
    }
  });
  if (!registry_) throw Unavailable("The desktop's data server cannot be reached: " + failure);
}

Connection::~Connection() {
  // Signals are disconnected and objects dropped on the thread whose context delivers them.
  onWorker([this] {
    for (auto& [uid, opened] : opened_) {
      if (!opened.view) continue;
      // The handlers hold a bare pointer to `watched`, so they go before opened_.clear() frees it.
      // They are found by that pointer, since listen() keeps no ids.
      g_signal_handlers_disconnect_by_data(opened.view.get(), opened.watched.get());
      if (E_IS_CAL_CLIENT_VIEW(opened.view.get())) {
        e_cal_client_view_stop(E_CAL_CLIENT_VIEW(opened.view.get()), nullptr);
      } else {
        e_book_client_view_stop(E_BOOK_CLIENT_VIEW(opened.view.get()), nullptr);
      }
    }
    opened_.clear();
    for (gulong id : registrySignals_) g_signal_handler_disconnect(registry_.get(), id);
    registry_.reset();
  });
}

void Connection::settle(EClient* client) {
  // A backend opened just now reports whether it is writable only after it has opened: ask for
  // its properties and take in what they changed before anyone reads them.
  GError* error = nullptr;
  if (!e_client_retrieve_properties_sync(client, nullptr, &error)) g_clear_error(&error);
  // Runs what is already waiting and stops when nothing is, without blocking. It has to run on the
  // worker, which is where keep() calls it.
  while (g_main_context_iteration(worker_.context(), FALSE)) {
  }
}

void Connection::counted(gpointer watched) {
  const auto* seen = static_cast<const Watched*>(watched);
  seen->owner->changed(seen->uid);
}

void Connection::sourcesCounted(gpointer self) {
  auto* connection = static_cast<Connection*>(self);
  // Raised before the total, so a reader who sees that changes() has moved also finds
  // sourceChanges() moved.
  ++connection->sourceChanges_;
  connection->changed();
}

// A source without a counted change gives 0, and the lookup adds no entry for it.
std::uint64_t Connection::changesOf(const std::string& sourceUid) {
  const std::lock_guard hold(countsLock_);
  const auto found = changesBySource_.find(sourceUid);
  return found == changesBySource_.end() ? 0 : found->second;
}

void Connection::changed(const std::string& sourceUid) {
  {
    // Held only for the count of this source; the total is atomic and needs no lock. The source's
    // count goes first, so whoever sees the total move can already find which source it was.
    const std::lock_guard hold(countsLock_);
    ++changesBySource_[sourceUid];
  }
  changed();
}

// The caller blocks until the work is done, so the work may capture the caller's locals by
// reference. It must not throw: set_value would be skipped.
void Connection::onWorker(const std::function<void()>& work) {
  std::promise<void> done;
  worker_.invoke([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

void Connection::listen(GObject* view, Opened& opened) {
  // Counts signals, not items: one "objects-added" carrying 30 objects raises the count by 1,
  // which is enough to show that something changed.
  for (const char* signal : {"objects-added", "objects-modified", "objects-removed"}) {
    g_signal_connect_swapped(view, signal, G_CALLBACK(&Connection::counted), opened.watched.get());
  }
}

void Connection::watch(ECalClient* client, Opened& opened) {
  ECalClientView* view = nullptr;
  GError* error = nullptr;
  if (!e_cal_client_get_view_sync(client, "#t", &view, nullptr, &error)) {
    g_clear_error(&error);
    return;  // without a view, changes by others are not seen until the next own change
  }
  opened.view.reset(G_OBJECT(view));
  // Without the flag for an initial notice the view reports only what changes from now on;
  // otherwise the items already there would be counted as changes. The handlers are connected
  // before the start so that no early signal is missed.
  e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
  listen(G_OBJECT(view), opened);
  e_cal_client_view_start(view, &error);
  g_clear_error(&error);
}

void Connection::watch(EBookClient* client, Opened& opened) {
  // A search for the empty text in any field matches each contact. The view is then set up in the
  // same order as for a calendar: keep it, clear the flags, connect, start.
  EBookQuery* query = e_book_query_any_field_contains("");
  GCharPtr every(e_book_query_to_string(query));
  e_book_query_unref(query);
  EBookClientView* view = nullptr;
  GError* error = nullptr;
  if (!e_book_client_get_view_sync(client, every.get(), &view, nullptr, &error)) {
    g_clear_error(&error);
    return;
  }
  opened.view.reset(G_OBJECT(view));
  e_book_client_view_set_flags(view, E_BOOK_CLIENT_VIEW_FLAGS_NONE, nullptr);
  listen(G_OBJECT(view), opened);
  e_book_client_view_start(view, &error);
  g_clear_error(&error);
}

namespace {

// The source's content as the registry last reported it.
std::string reportedData(ESource* source) {
  GObjectPtr<GDBusObject> object(e_source_ref_dbus_object(source));
  if (!object) return {};
  GObjectPtr<GDBusInterface> interface(
      g_dbus_object_get_interface(object.get(), "org.gnome.evolution.dataserver.Source"));
  if (!interface || !G_IS_DBUS_PROXY(interface.get())) return {};
  GVariant* data = g_dbus_proxy_get_cached_property(G_DBUS_PROXY(interface.get()), "Data");
  if (data == nullptr) return {};
  std::string text = g_variant_get_string(data, nullptr);
  g_variant_unref(data);
  return text;
}

// Does nothing itself; by staying installed it makes a blocking iteration return at each tick, so
// the loop in writeSource can look at the clock.
gboolean wake(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

std::string Connection::writeSource(ESource* source, const std::function<void()>& change) {
  std::string failure;
  onWorker([&] {
    change();
    // Taken after the change and before the write: this is the text the registry has to report
    // back before the wait ends.
    const GCharPtr expected(e_source_to_string(source, nullptr));
    GError* error = nullptr;
    if (!e_source_write_sync(source, nullptr, &error)) {
      failure = messageOf(error);
      return;
    }
    // The notice comes over the bus; the wake-ups only bound the wait should it never come.
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(tick, &wake, nullptr, nullptr);
    g_source_attach(tick, worker_.context());
    const gint64 giveUp = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // Each turn blocks until a notice or the 50 ms tick, for 5 seconds at most. When the time runs
    // out the result is still empty, since the write itself succeeded.
    while (reportedData(source) != expected.get() && g_get_monotonic_time() < giveUp) {
      g_main_context_iteration(worker_.context(), TRUE);
    }
    g_source_destroy(tick);
    g_source_unref(tick);
  });
  return failure;
}

ECalClient* Connection::calendar(ESource* source, ECalClientSourceType type) {
  const std::string uid = e_source_get_uid(source);
  {
    // Held for the lookup only. Opening happens on the worker, where keep() takes the same lock,
    // so holding it across that wait would deadlock.
    const std::lock_guard hold(lock_);
    if (auto it = opened_.find(uid); it != opened_.end()) return E_CAL_CLIENT(it->second.client.get());
  }
  ECalClient* made = nullptr;
  openOnceKnown([&](GError** error) {
    // Each attempt is a separate piece of work, so the worker is free to deliver signals during
    // the pauses between attempts.
    onWorker([&] {
      GObjectPtr<EClient> client(e_cal_client_connect_sync(source, type, noWaitForConnected, nullptr, error));
      if (client) made = E_CAL_CLIENT(keep(uid, std::move(client)));
    });
    return made != nullptr;
  });
  return made;
}

// Follows calendar() step by step, with the same cache: a book is opened once and found by its UID
// afterwards.
EBookClient* Connection::book(ESource* source) {
  const std::string uid = e_source_get_uid(source);
  {
    const std::lock_guard hold(lock_);
    if (auto it = opened_.find(uid); it != opened_.end()) return E_BOOK_CLIENT(it->second.client.get());
  }
  EBookClient* made = nullptr;
  openOnceKnown([&](GError** error) {
    onWorker([&] {
      GObjectPtr<EClient> client(e_book_client_connect_sync(source, noWaitForConnected, nullptr, error));
      if (client) made = E_BOOK_CLIENT(keep(uid, std::move(client)));
    });
    return made != nullptr;
  });
  return made;
}

EClient* Connection::keep(const std::string& uid, GObjectPtr<EClient> client) {
  // Done before lock_ is taken, because it waits for the data server and other threads need the
  // lock to look up clients that are already open.
  settle(client.get());
  const std::lock_guard hold(lock_);
  // Two requests may have opened the same source at once. The second finds the entry taken, its
  // own client is released when this returns, and both callers get the first one.
  auto [it, fresh] = opened_.try_emplace(uid);
  if (fresh) {
    it->second.client = std::move(client);
    // Allocated on its own so that its address, which the signal handlers hold, stays the same for
    // as long as the entry lives.
    it->second.watched = std::make_unique<Watched>(Watched{this, uid});
    EClient* kept = it->second.client.get();
    if (E_IS_CAL_CLIENT(kept)) watch(E_CAL_CLIENT(kept), it->second);
    else watch(E_BOOK_CLIENT(kept), it->second);
  }
  return it->second.client.get();
}

GObjectPtr<ESource> Connection::source(const std::string& uid) const {
  return GObjectPtr<ESource>(e_source_registry_ref_source(registry_.get(), uid.c_str()));
}

std::vector<GObjectPtr<ESource>> Connection::sources(const char* extension) const {
  GList* listed = e_source_registry_list_sources(registry_.get(), extension);
  std::vector<GObjectPtr<ESource>> out;
  for (GList* each = listed; each != nullptr; each = each->next) out.emplace_back(static_cast<ESource*>(each->data));
  g_list_free(listed);  // the references moved into `out`
  return out;
}

// Asks the bus directly and makes no Connection, so nothing is opened or started by asking.
bool Connection::reachable() {
  const std::string address = sessionBusAddress();
  return !address.empty() && busOffers(address, registryName);
}

}  // namespace mirl::eds
