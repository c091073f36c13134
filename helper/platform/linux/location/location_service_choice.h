// Which location service answers a request: the scripted one or GeoClue.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/location_manager.h"

namespace mirl {

enum class LocationBackend { scripted, geoclue };

// Chooses afresh for every manager, so a script written (or removed) or a GeoClue started while
// the program runs counts from the next request on: the script wherever the file exists (a
// demo, or a machine that wants fixed answers), otherwise GeoClue when it can be reached on
// the system bus, otherwise the script, whose missing file never answers.
class LocationServiceChoice final : public LocationManagerFactory {
 public:
  LocationServiceChoice(std::filesystem::path scriptFile,
                        std::shared_ptr<LocationManagerFactory> scripted,
                        std::shared_ptr<LocationManagerFactory> geoclue,
                        std::function<bool()> geoclueReachable);

  LocationBackend chosen();

  bool locationServicesEnabled() override;
  std::unique_ptr<LocationManager> makeManager(
      std::weak_ptr<LocationManagerDelegate> delegate) override;

 private:
  std::filesystem::path scriptFile_;
  std::shared_ptr<LocationManagerFactory> scripted_;
  std::shared_ptr<LocationManagerFactory> geoclue_;
  std::function<bool()> geoclueReachable_;
};

}  // namespace mirl
