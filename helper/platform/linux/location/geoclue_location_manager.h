// The desktop's own location service: managers that ask GeoClue 2 on the system bus for fixes.
#pragma once

#include <memory>
#include <mutex>

#include "bridge/main_queue.h"
#include "platform/location_manager.h"

namespace mirl {

class GeoClueBus;

// Each manager is one GeoClue client (made with CreateClient, desktop id "mirl-mac-helper"),
// asked for the accuracy level the desired accuracy maps to. A single-fix request starts the
// client and stops it again after the first fix or failure; continuous updates keep it started
// and deliver every LocationUpdated until stopped.
//
// GDBus runs on a thread of the factory's own, iterating a private GLib main context; what it
// hears is handed to the main queue, so delegates hear it there and the main thread runs no
// GLib loop. GeoClue's refusals are the denied error, the service out of reach (or without a
// source able to locate) is location unknown. While no agent has registered for the user,
// GeoClue holds the request without answering, as it would on a desktop still starting up.
//
// The privacy state keeps the last word on authorisation: without it a request fails with the
// denied error at once and GeoClue is never asked.
class GeoClueLocationManagerFactory final : public LocationManagerFactory {
 public:
  GeoClueLocationManagerFactory(std::shared_ptr<MainQueue> mainQueue,
                                std::shared_ptr<LocationAuthorization> authorization);
  ~GeoClueLocationManagerFactory() override;
  GeoClueLocationManagerFactory(const GeoClueLocationManagerFactory&) = delete;
  GeoClueLocationManagerFactory& operator=(const GeoClueLocationManagerFactory&) = delete;

  bool locationServicesEnabled() override;
  std::unique_ptr<LocationManager> makeManager(
      std::weak_ptr<LocationManagerDelegate> delegate) override;

  // Whether GeoClue runs on the system bus or the bus would start it when asked. Asks the bus
  // (waiting a few seconds at most); never call it from the GDBus thread.
  bool reachable();

 private:
  std::shared_ptr<GeoClueBus> bus();

  std::shared_ptr<MainQueue> mainQueue_;
  std::shared_ptr<LocationAuthorization> authorization_;
  std::mutex lock_;
  std::shared_ptr<GeoClueBus> bus_;  // made on first use: a thread and a bus connection
};

}  // namespace mirl
