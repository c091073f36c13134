/*
 * Puts two manager factories behind one and picks between them on each makeManager call, looking
 * first for the script's directory entry and then asking the reachability callback. The choice is
 * not stored, so an existing manager stays with the service that made it while the next may come
 * from the other.
 */
#include "platform/linux/location/location_service_choice.h"

#include <system_error>
#include <utility>

namespace mirl {

LocationServiceChoice::LocationServiceChoice(std::filesystem::path scriptFile,
                                             std::shared_ptr<LocationManagerFactory> scripted,
                                             std::shared_ptr<LocationManagerFactory> geoclue,
                                             std::function<bool()> geoclueReachable)
    : scriptFile_(std::move(scriptFile)),
      scripted_(std::move(scripted)),
      geoclue_(std::move(geoclue)),
      geoclueReachable_(std::move(geoclueReachable)) {}

LocationBackend LocationServiceChoice::chosen() {
  // The link itself is examined, so a dangling symlink counts as present, as does a path that
  // permissions hide.
  std::error_code unreadable;
  // Whatever the entry is: the scripted service itself reports a script it cannot follow.
  if (std::filesystem::symlink_status(scriptFile_, unreadable).type() !=
      std::filesystem::file_type::not_found) {
    return LocationBackend::scripted;
  }
  // The callback is asked only when no script entry exists.
  return geoclueReachable_() ? LocationBackend::geoclue : LocationBackend::scripted;
}

bool LocationServiceChoice::locationServicesEnabled() {
  // Both services read the switch from the same privacy state.
  return scripted_->locationServicesEnabled();
}

std::unique_ptr<LocationManager> LocationServiceChoice::makeManager(
    std::weak_ptr<LocationManagerDelegate> delegate) {
  LocationManagerFactory& service = chosen() == LocationBackend::geoclue ? *geoclue_ : *scripted_;
  return service.makeManager(std::move(delegate));
}

}  // namespace mirl
