/*
 * Serves `permissions.status` and `permissions.request` over one table of six kinds. A status
 * request reads the privacy state once and turns each kind into a word, without prompting. A
 * request looks its kind up by name, asks in the way that kind needs and answers with a status
 * word and a System Settings link. Calendars and reminders share `requestEvents`, which also
 * refreshes the shared event store.
 */
#include "permissions/permission_methods.h"

#include <unistd.h>

#include "bridge/helper_error.h"
#include "permissions/location_authorizer.h"
#include "permissions/privacy_snapshot.h"
#include "permissions/status_words.h"
#include "platform/event_store_box.h"
#include "platform/privacy_state.h"

namespace mirl {
namespace {

struct KindEntry {
  const char* name;
  PrivacyKind kind;
  const char* anchor;
};

// `name` is both the key in the status reply and the word a request must send; `anchor` ends the
// settings link. A new kind needs a row here and a case in both switches below, otherwise it is
// never listed or is answered with `unknown`.
constexpr KindEntry kinds[] = {
    {"calendar", PrivacyKind::calendar, "Privacy_Calendars"},
    {"reminders", PrivacyKind::reminders, "Privacy_Reminders"},
    {"contacts", PrivacyKind::contacts, "Privacy_Contacts"},
    {"location", PrivacyKind::location, "Privacy_LocationServices"},
    {"accessibility", PrivacyKind::accessibility, "Privacy_Accessibility"},
    {"screen", PrivacyKind::screen, "Privacy_ScreenCapture"},
};

// One write, so the line never interleaves with the request loop's own diagnostics.
void writeDiagnostic(const std::string& line) {
  const std::string bytes = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
}

std::string currentStatus(PrivacyState& privacy, PrivacyKind kind) {
  switch (kind) {
    case PrivacyKind::calendar: return eventStatus(privacy, EntityType::event);
    case PrivacyKind::reminders: return eventStatus(privacy, EntityType::reminder);
    case PrivacyKind::contacts: return contactsStatus(privacy);
    case PrivacyKind::location: return locationStatus(privacy);
    case PrivacyKind::accessibility:
    case PrivacyKind::screen: return trustStatus(privacy, kind);
  }
  return status::unknown;
}

Json permissionsStatus(PrivacyState& privacy) {
  PrivacySnapshot now(privacy);  // one look for all six groups
  Json result = Json::object();
  // The snapshot is itself a `PrivacyState`, so the status functions used on the live state work
  // on it unchanged.
  for (const KindEntry& entry : kinds) result[entry.name] = currentStatus(now, entry.kind);
  return result;
}

std::string requestKind(const Platform& platform, PrivacyKind kind) {
  PrivacyState& privacy = *platform.privacy;
  switch (kind) {
    case PrivacyKind::calendar: return requestEvents(platform, EntityType::event);
    case PrivacyKind::reminders: return requestEvents(platform, EntityType::reminder);
    case PrivacyKind::contacts:
      privacy.requestAccess(kind);  // yes, no or an error: the state read afterwards decides
      return contactsStatus(privacy);
    case PrivacyKind::location:
      // No limit is passed, so this blocks for up to the default 60 seconds. The temporary shared
      // pointer keeps the authorizer alive until `request` returns.
      return LocationAuthorizer::make(platform.mainQueue, platform.privacy)->request();
    case PrivacyKind::accessibility: {
      // The prompt only leads the person to System Settings; the answer is the trust now.
      const std::string now = trustStatus(privacy, kind);
      if (now != status::granted) privacy.requestAccess(kind);
      return now;
    }
    case PrivacyKind::screen:
      if (trustStatus(privacy, kind) == status::granted) return status::granted;
      privacy.requestAccess(kind);
      // Unlike accessibility, the trust is read again after asking, so a change made by then is
      // reported.
      return trustStatus(privacy, kind);
  }
  return status::unknown;
}

Json permissionsRequest(const Platform& platform, const Params& params) {
  const auto kind = params.string("kind");
  if (!kind) throw invalidArgs("kind is required");
  for (const KindEntry& entry : kinds) {
    // The match is exact and case-sensitive. For "reminders" the first row is skipped and the
    // second matches, giving a link that ends in "?Privacy_Reminders".
    if (*kind != entry.name) continue;
    const std::string word = requestKind(platform, entry.kind);
    return Json{{"status", word}, {"settingsUrl", settingsUrl(entry.anchor)}};
  }
  throw invalidArgs("unknown permission kind " + *kind);
}

}  // namespace

std::string requestEvents(const Platform& platform, EntityType entity) {
  EventStore& store = platform.eventStores->store();
  const PrivacyKind kind = entity == EntityType::event ? PrivacyKind::calendar : PrivacyKind::reminders;
  if (const auto error = platform.privacy->requestAccess(kind)) {
    writeDiagnostic("permission request failed: " + *error);
  }
  // Done after a failed request too, and for both listings whichever entity was asked about, so
  // that nothing held from before the answer is used afterwards.
  store.reset();
  platform.eventStores->listings().clear();
  platform.eventStores->reminderListings().clear();
  return eventStatus(*platform.privacy, entity);
}

// Each handler captures its own copy of `platform`, so the caller's reference need not outlive
// this call.
void registerPermissions(Router& router, const Platform& platform) {
  router.add("permissions.status",
             [platform](const Params&) -> std::optional<Json> { return permissionsStatus(*platform.privacy); });
  router.add("permissions.request", [platform](const Params& params) -> std::optional<Json> {
    return permissionsRequest(platform, params);
  });
}

}  // namespace mirl
