#include "platform/linux/privacy/permission_store.h"

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>

namespace mirl {
namespace {

namespace names = permission_store_names;

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// How long a question to the bus daemon itself may take: it answers at once or not at all.
constexpr int busProbeMilliseconds = 1500;

bool notFound(const GError* error) {
  if (error == nullptr) return false;
  GCharPtr remote(g_dbus_error_get_remote_error(error));
  return remote && std::string(remote.get()) == "org.freedesktop.portal.Error.NotFound";
}

std::string describe(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

// Runs `work` on `worker` and waits for it; never called from the worker itself.
template <typename Work>
void onWorker(GlibWorker& worker, Work work) {
  std::promise<void> done;
  worker.invoke([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

bool storeOnBus(GDBusConnection* bus) {
  auto ask = [bus](const char* method, GVariant* parameters) {
    return VariantPtr(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, busProbeMilliseconds, nullptr, nullptr));
  };
  if (const VariantPtr owned = ask("NameHasOwner", g_variant_new("(s)", names::service))) {
    gboolean has = FALSE;
    g_variant_get(owned.get(), "(b)", &has);
    if (has) return true;
  }
  const VariantPtr activatable = ask("ListActivatableNames", nullptr);
  if (!activatable) return false;
  GVariantIter* iterator = nullptr;
  g_variant_get(activatable.get(), "(as)", &iterator);
  bool found = false;
  const gchar* name = nullptr;
  while (g_variant_iter_next(iterator, "&s", &name)) found = found || std::string(name) == names::service;
  g_variant_iter_free(iterator);
  return found;
}

// The session bus of the person's desktop session. Never GLib's autolaunch: that would start a
// program (or a bus) on every look where there is no session.
std::optional<std::string> sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::nullopt;
  const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  std::error_code missing;
  if (std::filesystem::symlink_status(socket, missing).type() != std::filesystem::file_type::socket) return std::nullopt;
  GCharPtr escaped(g_dbus_address_escape_value(socket.c_str()));
  return "unix:path=" + std::string(escaped.get());
}

}  // namespace

PermissionStoreTable::PermissionStoreTable(std::string busAddress, std::string table)
    : busAddress_(std::move(busAddress)), table_(std::move(table)) {}

PermissionStoreTable::~PermissionStoreTable() {
  if (worker_) onWorker(*worker_, [this] { unsubscribe(); });
}

GObjectPtr<GDBusConnection> PermissionStoreTable::connection(std::string* why) {
  const std::lock_guard hold(connectionLock_);
  if (connection_ && !g_dbus_connection_is_closed(connection_.get())) {
    return GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection_.get())));
  }
  const std::optional<std::string> address = busAddress_.empty() ? sessionBusAddress() : busAddress_;
  if (!address) {
    if (why != nullptr) *why = "no session bus: DBUS_SESSION_BUS_ADDRESS is unset and there is no $XDG_RUNTIME_DIR/bus";
    return nullptr;
  }
  GError* raw = nullptr;
  GDBusConnection* made = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  if (made == nullptr) {
    const GErrorPtr error(raw);
    if (why != nullptr) *why = "cannot reach the session bus: " + describe(error.get());
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(made, FALSE);
  GObjectPtr<GDBusConnection> previous = std::move(connection_);  // kept until its signals are off
  connection_.reset(made);
  storeKnown_ = false;
  if (!worker_) worker_ = std::make_unique<GlibWorker>();  // made with the first connection
  onWorker(*worker_, [this, made] {
    unsubscribe();
    subscribe(made);
  });
  ++changes_;  // whatever was read over the old connection may be out of date
  return GObjectPtr<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(made)));
}

void PermissionStoreTable::subscribe(GDBusConnection* connection) {
  subscribedOn_ = connection;
  changedSubscription_ = g_dbus_connection_signal_subscribe(
      connection, names::service, names::interface, "Changed", names::path, table_.c_str(),
      G_DBUS_SIGNAL_FLAGS_NONE, &PermissionStoreTable::onSignal, this, nullptr);
  // A store that stops or is replaced may have changed meanwhile.
  ownerSubscription_ = g_dbus_connection_signal_subscribe(
      connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      names::service, G_DBUS_SIGNAL_FLAGS_NONE, &PermissionStoreTable::onSignal, this, nullptr);
}

void PermissionStoreTable::unsubscribe() {
  if (subscribedOn_ == nullptr) return;
  g_dbus_connection_signal_unsubscribe(subscribedOn_, changedSubscription_);
  g_dbus_connection_signal_unsubscribe(subscribedOn_, ownerSubscription_);
  subscribedOn_ = nullptr;
}

void PermissionStoreTable::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GVariant*, gpointer self) {
  ++static_cast<PermissionStoreTable*>(self)->changes_;
}

bool PermissionStoreTable::reachable() {
  const GObjectPtr<GDBusConnection> bus = connection();
  if (!bus) return false;
  {
    const std::lock_guard hold(connectionLock_);
    if (storeKnown_ && connection_.get() == bus.get()) return true;
  }
  if (!storeOnBus(bus.get())) return false;
  const std::lock_guard hold(connectionLock_);
  if (connection_.get() == bus.get()) storeKnown_ = true;
  return true;
}

namespace {

// The app's words in a Lookup reply; a missing entry is no words.
PermissionStoreTable::Words wordsOf(GVariant* reply, const GError* error, const std::string& app) {
  if (reply == nullptr) {
    if (notFound(error)) return {};
    return {{}, "the permission store did not answer: " + describe(error)};
  }
  const VariantPtr byApp(g_variant_get_child_value(reply, 0));
  PermissionStoreTable::Words found;
  if (const VariantPtr words{g_variant_lookup_value(byApp.get(), app.c_str(), G_VARIANT_TYPE("as"))}) {
    gsize count = 0;
    const gchar** items = g_variant_get_strv(words.get(), &count);
    for (gsize i = 0; i < count; ++i) found.words.emplace_back(items[i]);
    g_free(items);
  }
  return found;
}

// The answers of several lookups sent at once; filled on the worker only, read once `done` is set.
struct Gathering {
  std::string app;
  std::vector<PermissionStoreTable::Words> found;
  std::size_t left = 0;
  std::promise<void> done;
};
struct OneLookup {
  std::shared_ptr<Gathering> gathering;
  std::size_t index;
};

void onLookup(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<OneLookup> lookup(static_cast<OneLookup*>(data));
  GError* raw = nullptr;
  const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  const GErrorPtr error(raw);
  Gathering& gathering = *lookup->gathering;
  gathering.found[lookup->index] = wordsOf(reply.get(), error.get(), gathering.app);
  if (--gathering.left == 0) gathering.done.set_value();
}

}  // namespace

std::vector<PermissionStoreTable::Words> PermissionStoreTable::permissionsOf(const std::vector<std::string>& ids,
                                                                            const std::string& app) {
  std::string why;
  const GObjectPtr<GDBusConnection> bus = connection(&why);
  if (!bus) return std::vector<Words>(ids.size(), Words{{}, why});
  if (ids.empty()) return {};
  auto gathering = std::make_shared<Gathering>();
  gathering->app = app;
  gathering->found.resize(ids.size());
  gathering->left = ids.size();
  std::future<void> done = gathering->done.get_future();
  // All sent before the first answer is awaited: one round trip for the lot.
  worker_->invoke([connection = bus.get(), gathering, &ids, this] {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      g_dbus_connection_call(connection, names::service, names::path, names::interface, "Lookup",
                             g_variant_new("(ss)", table_.c_str(), ids[i].c_str()), G_VARIANT_TYPE("(a{sas}v)"),
                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &onLookup, new OneLookup{gathering, i});
    }
  });
  done.wait();
  return std::move(gathering->found);
}

PermissionStoreTable::Words PermissionStoreTable::permissionsOf(const std::string& id, const std::string& app) {
  return permissionsOf(std::vector<std::string>{id}, app).front();
}

std::optional<std::string> PermissionStoreTable::setPermissions(const std::string& id, const std::string& app,
                                                                const std::vector<std::string>& words) {
  std::string why;
  const GObjectPtr<GDBusConnection> bus = connection(&why);
  if (!bus) return why;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& word : words) g_variant_builder_add(&list, "s", word.c_str());
  GError* raw = nullptr;
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), names::service, names::path, names::interface, "SetPermission",
      g_variant_new("(sbssas)", table_.c_str(), TRUE, id.c_str(), app.c_str(), &list), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
  const GErrorPtr error(raw);
  if (!reply) return "the permission store did not keep the answer: " + describe(error.get());
  ++changes_;  // our own write: what was read before it is out of date at once
  return std::nullopt;
}

std::optional<std::uint64_t> PermissionStoreTable::changeCount() {
  const GObjectPtr<GDBusConnection> bus = connection();
  if (!bus) return std::nullopt;
  // The reply is handed to the worker's context after every signal the store sent before it,
  // so once it is in, each of them has been counted. The store announces a change before it
  // answers the call that made it, so a change whose maker has its answer is counted too.
  using Answer = std::promise<bool>;
  auto answer = std::make_shared<Answer>();
  std::future<bool> answered = answer->get_future();
  worker_->invoke([connection = bus.get(), answer] {
    g_dbus_connection_call(
        connection, names::service, names::path, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
          GError* raw = nullptr;
          const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
          const GErrorPtr error(raw);
          (*held)->set_value(reply != nullptr);
        },
        new std::shared_ptr<Answer>(answer));
  });
  if (!answered.get()) return std::nullopt;
  return changes_.load();
}

}  // namespace mirl
