// The process's one connection to evolution-data-server: its source registry, one open client
// per calendar, task list and address book, and a count of the changes seen.
#pragma once

#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/location/glib_worker.h"
#include "platform/linux/system/gobject_ptr.h"

namespace mirl::eds {

// The data server could not be reached, or refused a call; what() says which and why.
struct Unavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The message of a GError (and frees it), for exceptions.
std::string messageOf(GError* error);

// The registry, clients and change signals live on a worker thread of their own, whose main
// context delivers the registry's and the views' signals; calls into EDS are made from any thread.
// Clients stay open for the life of the connection: a backend closes when its last client goes,
// and opening a large calendar again costs far more than keeping it.
class Connection {
 public:
  // Connects to the registry on the session bus (starting it there when it is not running).
  // Throws Unavailable.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ESourceRegistry* registry() const { return registry_.get(); }
  // The open client of that calendar, task list or address book; null when the source is gone
  // or cannot be opened. A view on it counts every change, by this process or another.
  ECalClient* calendar(ESource* source, ECalClientSourceType type);
  EBookClient* book(ESource* source);
  // The source with that UID, or null.
  GObjectPtr<ESource> source(const std::string& uid) const;
  // Every source with that extension (E_SOURCE_EXTENSION_CALENDAR, ...), enabled or not.
  std::vector<GObjectPtr<ESource>> sources(const char* extension) const;

  // A number that changes whenever a source or an item of an open calendar or book changes.
  std::uint64_t changes() const { return changes_.load(); }
  // The same for the items of one calendar, task list or address book, and for the sources.
  std::uint64_t changesOf(const std::string& sourceUid);
  std::uint64_t sourceChanges() const { return sourceChanges_.load(); }
  // Counts a change this process made, so that it shows before the signal for it arrives.
  void changed() { ++changes_; }
  void changed(const std::string& sourceUid);
  // Makes `change` to the registry's copy of a source and writes it, then waits until the
  // registry has told this process of the write: until then its notices of earlier writes could
  // still put back what they held. Returns the failure's message, empty on success.
  std::string writeSource(ESource* source, const std::function<void()>& change);
  // Runs `work` on the worker thread and waits for it.
  void onWorker(const std::function<void()>& work);

  // Whether a registry can be reached on this session bus without waiting long: one is
  // running, or the bus can start it.
  static bool reachable();

 private:
  // What a view's signals count: the changes of one source.
  struct Watched {
    Connection* owner;
    std::string uid;
  };
  struct Opened {
    GObjectPtr<EClient> client;
    GObjectPtr<GObject> view;  // an ECalClientView or an EBookClientView
    std::unique_ptr<Watched> watched;
  };
  static void counted(gpointer watched);
  static void sourcesCounted(gpointer self);
  void settle(EClient* client);
  void watch(ECalClient* client, Opened& opened);
  void watch(EBookClient* client, Opened& opened);
  // On the worker: keeps a just-opened client for `uid` and watches it, unless another request
  // kept one first; returns the client kept.
  EClient* keep(const std::string& uid, GObjectPtr<EClient> client);
  void listen(GObject* view, Opened& opened);

  GlibWorker worker_;
  GObjectPtr<ESourceRegistry> registry_;
  std::vector<gulong> registrySignals_;
  std::mutex lock_;
  std::map<std::string, Opened> opened_;  // by source UID
  std::mutex countsLock_;  // a view's signal may come while `lock_` is held
  std::map<std::string, std::uint64_t> changesBySource_;
  std::atomic<std::uint64_t> changes_{1};
  std::atomic<std::uint64_t> sourceChanges_{1};
};

}  // namespace mirl::eds
