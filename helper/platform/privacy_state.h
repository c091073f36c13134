// The platform's privacy consent service: what each data group is allowed, and asking the person.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// The six groups the desktop app shows in its device settings (in this order: it indexes
// PrivacyReading).
enum class PrivacyKind { calendar, reminders, contacts, location, accessibility, screen };

// The states the platform reports, before the program maps them to its status words. Any value
// a newer platform may add arrives as `unrecognized`; each reader decides what that means.
enum class AuthorizationState {
  notDetermined,
  restricted,
  denied,
  authorized,  // full access; location: always or when in use; trusted / capture allowed
  writeOnly,   // calendars and reminders: add items only
  unrecognized,
};

// A location manager reduced to what asking for permission needs. `changed` (given when it is
// made) runs on the main queue whenever the authorisation changes.
class LocationPermission {
 public:
  virtual ~LocationPermission() = default;
  virtual AuthorizationState status() = 0;
  // Shows the when-in-use prompt if the platform still asks; the answer comes via `changed`.
  virtual void requestWhenInUse() = 0;
};

// What the status readers look at, taken in one look at the platform so that a report is
// consistent and costs one read of the consent store however many groups it covers.
struct PrivacyReading {
  std::array<AuthorizationState, 6> states{};  // indexed by PrivacyKind
  bool locationServicesEnabled = true;
  int systemMajorVersion = 14;

  AuthorizationState state(PrivacyKind kind) const { return states[static_cast<std::size_t>(kind)]; }
};

class PrivacyState {
 public:
  virtual ~PrivacyState() = default;

  // Never prompts; cheap; callable from any thread.
  virtual AuthorizationState state(PrivacyKind kind) = 0;
  // The Mac-wide Location Services switch.
  virtual bool locationServicesEnabled() = 0;
  // The major version of the system the permission rules follow (write-only access and the
  // full-access request exist from 14 on).
  virtual int systemMajorVersion() = 0;
  // Everything above at once. The default asks once per item; a backend whose items share one
  // source reads it once.
  virtual PrivacyReading reading() {
    PrivacyReading now;
    for (std::size_t kind = 0; kind < now.states.size(); ++kind) now.states[kind] = state(static_cast<PrivacyKind>(kind));
    now.locationServicesEnabled = locationServicesEnabled();
    now.systemMajorVersion = systemMajorVersion();
    return now;
  }

  // The system's own description of its version, for status replies.
  virtual std::string systemVersionText() = 0;

  // Names of contact properties the system keeps from this program (as a Mac keeps the note
  // from an app without the notes entitlement), spelt as the Contacts key names ("note").
  virtual std::vector<std::string> withheldContactKeys() { return {}; }

  // Asks the person (calendar, reminders, contacts, screen; accessibility opens its prompt and
  // answers later) and blocks until the platform has an answer. Absent on success, otherwise
  // the platform's description of the error. The caller reads the state again afterwards.
  virtual std::optional<std::string> requestAccess(PrivacyKind kind) = 0;

  // A new location manager; must be made and used on the main queue only.
  virtual std::unique_ptr<LocationPermission> makeLocationPermission(
      std::function<void()> changed) = 0;
};

}  // namespace mirl
