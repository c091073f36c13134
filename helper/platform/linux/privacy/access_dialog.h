// Asking the person through the desktop portal backend's access dialog
// (org.freedesktop.impl.portal.Access), the desktop's own consent prompt.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

namespace mirl {

inline constexpr const char* accessDialogInterface = "org.freedesktop.impl.portal.Access";

struct AccessQuestion {
  std::string appId;
  std::string title;
  std::string subtitle;
  std::string body;
  bool offerWriteOnly = false;  // the grant may be narrowed to adding items only
};

enum class AccessAnswer { granted, writeOnly, denied };

// The person's answer, or why there is none (the dialog could not be shown, or ended without
// the person answering).
struct AccessOutcome {
  std::optional<AccessAnswer> answer;
  std::string error;
};

// Shows the dialog of `service` and waits, as long as the person takes, for the answer;
// `cancellable` ends the wait. `handle` is the object path of this request, unique per request.
AccessOutcome askThroughDialog(GDBusConnection* bus, const std::string& service, const std::string& handle,
                               const AccessQuestion& question, GCancellable* cancellable);

}  // namespace mirl
