#include "platform/linux/privacy/privacy_location_authorization.h"

namespace mirl {

LocationAuthorizationStatus PrivacyLocationAuthorization::status() {
  switch (privacy_->state(PrivacyKind::location)) {
    case AuthorizationState::notDetermined:
      return LocationAuthorizationStatus::notDetermined;
    case AuthorizationState::restricted:
      return LocationAuthorizationStatus::restricted;
    case AuthorizationState::authorized:
    case AuthorizationState::unrecognized:  // a newer system's grant, as the location guard reads it
    case AuthorizationState::writeOnly:     // means nothing for location; the guard reads it as granted
      return LocationAuthorizationStatus::authorizedWhenInUse;
    case AuthorizationState::denied:
      break;
  }
  return LocationAuthorizationStatus::denied;
}

}  // namespace mirl
