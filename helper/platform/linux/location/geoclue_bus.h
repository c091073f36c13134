// The system bus GeoClue is reached on, with the GLib thread its replies and signals arrive on.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/location/glib_worker.h"

namespace mirl {

namespace geoclue_names {
inline constexpr const char* service = "org.freedesktop.GeoClue2";
inline constexpr const char* managerPath = "/org/freedesktop/GeoClue2/Manager";
inline constexpr const char* managerInterface = "org.freedesktop.GeoClue2.Manager";
inline constexpr const char* clientInterface = "org.freedesktop.GeoClue2.Client";
inline constexpr const char* locationInterface = "org.freedesktop.GeoClue2.Location";
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
}  // namespace geoclue_names

// How long a question to the bus itself may take: it is answered at once or not at all.
inline constexpr int geoclueProbeMilliseconds = 1500;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantFree {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantFree>;

// Shared by every manager of a factory. Apart from construction and destruction it is used only
// on the worker thread, from work handed to `worker`. Its destructor cancels every call still
// out and waits for GDBus to give each one back, so nothing it holds outlives the worker.
class GeoClueBus {
 public:
  using ReplyHandler = std::function<void(GVariant* reply, const GError* error)>;

  GeoClueBus() = default;
  ~GeoClueBus();
  GeoClueBus(const GeoClueBus&) = delete;
  GeoClueBus& operator=(const GeoClueBus&) = delete;

  GlibWorker worker;

  // The open connection, made (again) when there is none; null with `error` set when the bus
  // cannot be reached.
  GDBusConnection* connection(ErrorPtr& error);
  // Moves on whenever the connection is replaced: what was made on the old one is gone with it.
  std::uint64_t connectionEpoch() const { return epoch_; }
  // The connection of epoch `epoch` while it is still open; never connects anew.
  GDBusConnection* connectionOf(std::uint64_t epoch) const;

  // Calls `method` of GeoClue's object at `path`; `handle` runs on the worker thread with the
  // reply or the error, unless the call was cancelled through `cancellable` (which the bus
  // cancels too when it goes: register it with track()).
  void call(GDBusConnection* connection, GCancellable* cancellable, const std::string& path,
            const char* interface, const char* method, GVariant* parameters,
            int timeoutMilliseconds, ReplyHandler handle);
  // Sends `method` without asking for a reply.
  static void send(GDBusConnection* connection, const std::string& path, const char* interface,
                   const char* method, GVariant* parameters);
  void track(const std::shared_ptr<GCancellable>& cancellable);

  // Whether GeoClue has its name on the bus, or the bus would start it when asked.
  bool serviceReachable();

 private:
  static void onReply(GObject* source, GAsyncResult* result, gpointer data);

  std::unique_ptr<GDBusConnection, GObjectFree> connection_;
  std::uint64_t epoch_ = 0;
  std::atomic<int> outstanding_{0};  // replies GDBus still owes
  std::vector<std::weak_ptr<GCancellable>> cancellables_;
};

}  // namespace mirl
