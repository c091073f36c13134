// What the platform's location authorisation means for a request a manager is asked to make.
#pragma once

#include "platform/location_manager.h"

namespace mirl {

inline bool authorized(LocationAuthorizationStatus status) {
  return status == LocationAuthorizationStatus::authorizedAlways ||
         status == LocationAuthorizationStatus::authorizedWhenInUse;
}

// CoreLocation reports denied for every program while the Mac-wide switch is off.
inline LocationAuthorizationStatus effectiveStatus(LocationAuthorization& authorization) {
  if (!authorization.servicesEnabled()) return LocationAuthorizationStatus::denied;
  return authorization.status();
}

}  // namespace mirl
