// One table of the desktop's permission store (xdg-permission-store, on the session bus), spoken
// to over GDBus: its entries' permissions for one app, and a count of the changes it announced.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/location/glib_worker.h"
#include "platform/linux/system/gobject_ptr.h"

namespace mirl {

namespace permission_store_names {
inline constexpr const char* service = "org.freedesktop.impl.portal.PermissionStore";
inline constexpr const char* path = "/org/freedesktop/impl/portal/PermissionStore";
inline constexpr const char* interface = "org.freedesktop.impl.portal.PermissionStore";
}  // namespace permission_store_names

// Callable from any thread. The store is started by the bus when first asked. Its `Changed`
// signal (and any change of the store's owner, or of the connection) moves `changeCount` on;
// a reader that finds the count where it was may keep what it read.
class PermissionStoreTable {
 public:
  // `busAddress` empty: the session bus, from DBUS_SESSION_BUS_ADDRESS or $XDG_RUNTIME_DIR/bus.
  PermissionStoreTable(std::string busAddress, std::string table);
  ~PermissionStoreTable();
  PermissionStoreTable(const PermissionStoreTable&) = delete;
  PermissionStoreTable& operator=(const PermissionStoreTable&) = delete;

  // Whether the bus is reached and the store runs there or would be started when asked.
  bool reachable();

  struct Words {
    std::vector<std::string> words;  // empty when the entry or the app's part of it is missing
    std::optional<std::string> error;  // the store could not be asked
  };
  Words permissionsOf(const std::string& id, const std::string& app);
  // Several entries, asked all at once; in the order of `ids`.
  std::vector<Words> permissionsOf(const std::vector<std::string>& ids, const std::string& app);
  // Replaces the app's words in entry `id`, making the entry when needed; the error, if any.
  std::optional<std::string> setPermissions(const std::string& id, const std::string& app,
                                            const std::vector<std::string>& words);

  // The changes announced so far, counted only once every signal the store sent before this
  // call has been taken in (a round trip to the store, which starts it if need be); absent when
  // the store cannot be reached.
  std::optional<std::uint64_t> changeCount();

  // The open connection (made again if it closed), or null when the bus cannot be reached; for
  // other calls on the same bus. `why` gets the reason.
  GObjectPtr<GDBusConnection> connection(std::string* why = nullptr);

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, gpointer self);
  void subscribe(GDBusConnection* connection);
  void unsubscribe();

  std::string busAddress_;
  std::string table_;
  std::mutex connectionLock_;
  GObjectPtr<GDBusConnection> connection_;
  bool storeKnown_ = false;  // the store was seen owned or activatable on this connection
  std::atomic<std::uint64_t> changes_{0};
  // Touched on the worker only; declared last so the worker stops before the connection goes.
  GDBusConnection* subscribedOn_ = nullptr;
  guint changedSubscription_ = 0;
  guint ownerSubscription_ = 0;
  // Made with the first connection (a helper that never uses the store has no thread for it);
  // set under `connectionLock_`, and used only after a connection was had.
  std::unique_ptr<GlibWorker> worker_;
};

}  // namespace mirl
