/*
 * Translates authorization states into the fixed words that the guards compare and the permission
 * methods send out. The functions only read the state they are given, so they work equally on the
 * live state and on a snapshot of it.
 */
#include "permissions/status_words.h"

namespace mirl {

std::string eventStatus(PrivacyState& privacy, EntityType entity) {
  const PrivacyKind kind = entity == EntityType::event ? PrivacyKind::calendar : PrivacyKind::reminders;
  const bool fromFourteen = privacy.systemMajorVersion() >= 14;
  switch (privacy.state(kind)) {
    case AuthorizationState::notDetermined: return status::notDetermined;
    case AuthorizationState::restricted: return status::restricted;
    case AuthorizationState::denied: return status::denied;
    case AuthorizationState::authorized: return status::granted;
    // Versions before 14 have no write-only word: the same state reads not_determined on 13 and
    // write_only on 14.
    case AuthorizationState::writeOnly: return fromFourteen ? status::writeOnly : status::notDetermined;
    case AuthorizationState::unrecognized: break;
  }
  return fromFourteen ? status::unknown : status::notDetermined;
}

std::string contactsStatus(PrivacyState& privacy) {
  switch (privacy.state(PrivacyKind::contacts)) {
    case AuthorizationState::notDetermined: return status::notDetermined;
    case AuthorizationState::restricted: return status::restricted;
    case AuthorizationState::denied: return status::denied;
    default: return status::granted;
  }
}

std::string locationStatus(PrivacyState& privacy) {
  // Checked before Mirl's own permission, so an authorized app still reads services_off while the
  // switch for the whole Mac is off.
  if (!privacy.locationServicesEnabled()) return status::servicesOff;
  switch (privacy.state(PrivacyKind::location)) {
    case AuthorizationState::notDetermined: return status::notDetermined;
    case AuthorizationState::restricted: return status::restricted;
    case AuthorizationState::denied: return status::denied;
    default: return status::granted;
  }
}

std::string trustStatus(PrivacyState& privacy, PrivacyKind kind) {
  // Just two words: a state that was never decided also reads denied, so callers cannot tell the
  // two apart.
  return privacy.state(kind) == AuthorizationState::authorized ? status::granted : status::denied;
}

std::string settingsUrl(const std::string& anchor) {
  return "x-apple.systempreferences:com.apple.preference.security?" + anchor;
}

}  // namespace mirl
