#include "platform/linux/linux_platform.h"

#include "platform/linux/offline_geocoder.h"
#include "platform/linux/scripted_location_manager.h"

namespace mirl {

namespace {

// Location Services on and the program allowed while in use: what the location service sees
// until it reads both from the privacy state. The location guard decides before any manager
// asks, so this only matters to a request that got past it.
class AllowedLocation final : public LocationAuthorization {
 public:
  bool servicesEnabled() override { return true; }
  LocationAuthorizationStatus status() override {
    return LocationAuthorizationStatus::authorizedWhenInUse;
  }
};

}  // namespace

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  platform.geocoder = std::make_shared<OfflineGeocoder>(platform.mainQueue);
  platform.locationManagers = std::make_shared<ScriptedLocationManagerFactory>(
      platform.dataRoot / "location.json", platform.mainQueue,
      std::make_shared<AllowedLocation>());
  return platform;
}

}  // namespace mirl
