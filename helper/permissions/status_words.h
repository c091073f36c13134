// The status words of each privacy group, read from the platform without ever prompting.
#pragma once

#include <string>

#include "platform/event_store.h"
#include "platform/privacy_state.h"

namespace mirl {

namespace status {
inline constexpr const char* granted = "granted";
inline constexpr const char* denied = "denied";
inline constexpr const char* restricted = "restricted";
inline constexpr const char* notDetermined = "not_determined";
inline constexpr const char* writeOnly = "write_only";
inline constexpr const char* unknown = "unknown";
inline constexpr const char* servicesOff = "services_off";
}  // namespace status

// Calendars (event) or reminders (reminder); write-only exists from system version 14 on.
std::string eventStatus(PrivacyState& privacy, EntityType entity);
std::string contactsStatus(PrivacyState& privacy);
// services_off when Location Services are off for the whole Mac.
std::string locationStatus(PrivacyState& privacy);
// Accessibility and screen capture: granted or denied.
std::string trustStatus(PrivacyState& privacy, PrivacyKind kind);

// "x-apple.systempreferences:com.apple.preference.security?{anchor}".
std::string settingsUrl(const std::string& anchor);

}  // namespace mirl
