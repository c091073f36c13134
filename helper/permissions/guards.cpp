/*
 * Turns a status word into either a plain return or an os_permission error that says which setting
 * to change. Each guard reads the word afresh, returns on granted, picks out the states that need
 * their own advice, and leaves the rest to a general refusal at its end.
 */
#include "permissions/guards.h"

#include <string>

#include "bridge/helper_error.h"
#include "permissions/status_words.h"

namespace mirl {
namespace {

// Always throws, which is why the cases in the guards need neither else nor return: the refusal at
// the end of a guard is reached only when no earlier case matched.
[[noreturn]] void refuse(const std::string& message, const std::string& anchor) {
  throw HelperError(code::osPermission, message, Json{{"settingsUrl", settingsUrl(anchor)}});
}

// For one group: its name within a sentence, its entry in System Settings, its label in Mirl's own
// settings, and the part of the link that selects the pane.
struct EventGroupTexts {
  const char* name;
  const char* pane;
  const char* label;
  const char* anchor;
};

EventGroupTexts textsFor(EntityType entity) {
  if (entity == EntityType::event) return {"Calendar", "Calendars", "日历", "Privacy_Calendars"};
  return {"Reminders", "Reminders", "提醒事项", "Privacy_Reminders"};
}

}  // namespace

void ensureEvents(PrivacyState& privacy, EntityType entity) {
  const std::string word = eventStatus(privacy, entity);
  if (word == status::granted) return;
  const EventGroupTexts t = textsFor(entity);
  // Made strings because + cannot join a literal to a const char*.
  const std::string name = t.name;
  const std::string pane = t.pane;
  if (word == status::writeOnly) {
    refuse("macOS only gave Mirl write-only access to " + name +
               ". Open System Settings → Privacy & Security → " + pane +
               " → Mirl and choose Full Access.",
           t.anchor);
  }
  if (word == status::notDetermined) {
    refuse("Mirl has not been allowed to access " + name + " on this Mac yet. Connect \"" +
               t.label + "\" in Mirl → Settings → Devices on this computer (macOS will ask once).",
           t.anchor);
  }
  // Covers denied, restricted and unknown alike.
  refuse("macOS has not allowed Mirl to access " + name + ": System Settings → Privacy & Security → " +
             pane + " → turn on Mirl.",
         t.anchor);
}

void ensureContacts(PrivacyState& privacy) {
  const std::string word = contactsStatus(privacy);
  if (word == status::granted) return;
  if (word == status::notDetermined) {
    refuse("Mirl has not been allowed to access Contacts on this Mac yet. Connect \"通讯录\" in Mirl → "
           "Settings → Devices on this computer (macOS will ask once).",
           "Privacy_Contacts");
  }
  refuse("macOS has not allowed Mirl to access Contacts: System Settings → Privacy & Security → "
         "Contacts → turn on Mirl.",
         "Privacy_Contacts");
}

void ensureLocation(PrivacyState& privacy) {
  const std::string word = locationStatus(privacy);
  if (word == status::granted) return;
  // This word comes back whatever Mirl's own permission is, so the advice names the switch for the
  // whole Mac first and then Mirl.
  if (word == status::servicesOff) {
    refuse("Location Services are turned off on this Mac: System Settings → Privacy & Security → "
           "Location Services → turn the switch on and allow Mirl.",
           "Privacy_LocationServices");
  }
  if (word == status::notDetermined) {
    refuse("Mirl has not been allowed to use this Mac's location yet. Connect \"位置\" in Mirl → "
           "Settings → Devices on this computer.",
           "Privacy_LocationServices");
  }
  refuse("macOS has not allowed Mirl to use this Mac's location: System Settings → Privacy & "
         "Security → Location Services → turn on Mirl.",
         "Privacy_LocationServices");
}

}  // namespace mirl
