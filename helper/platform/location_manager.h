// The platform's location service: per-request managers that report fixes and failures to a delegate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/local_time.h"

namespace mirl {

// One position the service worked out. A negative accuracy marks the matching part of the fix
// as invalid: the position when horizontalAccuracy < 0, the altitude when verticalAccuracy < 0.
struct LocationFix {
  double latitude = 0;             // degrees
  double longitude = 0;            // degrees
  double horizontalAccuracy = -1;  // metres
  double verticalAccuracy = -1;    // metres
  double altitude = 0;             // metres above sea level
  Instant timestamp{};             // when the service determined the fix
};

// The failure domain: the numbers are those of CoreLocation's CLError.
namespace location_error {
inline constexpr int locationUnknown = 0;  // no fix yet; the service keeps trying
inline constexpr int denied = 1;           // the program may not use the location
}  // namespace location_error

struct LocationError {
  int code = 0;             // one of location_error, or another number for any other failure
  std::string description;  // the system's own sentence for it
};

// The accuracies a manager can be asked for, in metres, as CoreLocation's constants.
namespace location_accuracy {
inline constexpr double best = -1;
inline constexpr double nearestTenMeters = 10;
inline constexpr double hundredMeters = 100;
inline constexpr double kilometer = 1000;
inline constexpr double threeKilometers = 3000;
}  // namespace location_accuracy

// CLAuthorizationStatus: what the program is allowed.
enum class LocationAuthorizationStatus {
  notDetermined,
  restricted,
  denied,
  authorizedAlways,
  authorizedWhenInUse,
};

// Where the service learns whether it may work: the Mac-wide Location Services switch and the
// program's own authorisation. Callable from any thread; never prompts.
class LocationAuthorization {
 public:
  virtual ~LocationAuthorization() = default;
  virtual bool servicesEnabled() = 0;
  virtual LocationAuthorizationStatus status() = 0;
};

// Receives what a manager delivers, always on the main queue and never from within a call made
// to the manager. Every operation is optional, as CoreLocation's delegate protocol is.
class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // Oldest fix first; the list may be empty or hold only invalid fixes.
  virtual void didUpdateLocations(const std::vector<LocationFix>& /*fixes*/) {}
  virtual void didFailWithError(const LocationError& /*error*/) {}
  // Once soon after the manager is made, and whenever the manager sees the status change.
  virtual void didChangeAuthorization(LocationAuthorizationStatus /*status*/) {}
};

// Shaped as CLLocationManager, which the location methods rely on:
// - It is made, used and released by one request; it holds its delegate weakly.
// - requestLocation() asks for one fix: exactly one didUpdateLocations or didFailWithError
//   follows, unless the service stays silent or the request is stopped first. Asking again
//   while a request is in progress changes nothing.
// - startUpdatingLocation() delivers updates until stopUpdatingLocation().
// - stopUpdatingLocation() also ends a single-fix request; nothing it would have delivered
//   arrives afterwards. Releasing the manager does the same.
// Every call except authorizationStatus() and the destructor is made on the main queue.
class LocationManager {
 public:
  virtual ~LocationManager() = default;

  // An empty pointer clears the delegate; what would have gone to it is dropped.
  virtual void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) = 0;
  virtual void setDesiredAccuracy(double metres) = 0;
  virtual double desiredAccuracy() const = 0;
  // Callable from any thread; needs no running main queue.
  virtual LocationAuthorizationStatus authorizationStatus() = 0;

  virtual void requestLocation() = 0;
  virtual void startUpdatingLocation() = 0;
  virtual void stopUpdatingLocation() = 0;
};

// Makes the managers, and answers CoreLocation's class-level question.
class LocationManagerFactory {
 public:
  virtual ~LocationManagerFactory() = default;
  // The Mac-wide Location Services switch; callable from any thread.
  virtual bool locationServicesEnabled() = 0;
  // Callable from any thread; the manager's deliveries still go to the main queue.
  virtual std::unique_ptr<LocationManager> makeManager(
      std::weak_ptr<LocationManagerDelegate> delegate = {}) = 0;
};

}  // namespace mirl
