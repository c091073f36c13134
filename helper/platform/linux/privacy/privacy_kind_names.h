// The name each kind of privacy consent goes by where the Linux backends keep answers: the
// privacy file's keys and the permission store's entries.
#pragma once

#include "platform/privacy_state.h"

namespace mirl {

inline const char* privacyKindName(PrivacyKind kind) {
  switch (kind) {
    case PrivacyKind::calendar: return "calendar";
    case PrivacyKind::reminders: return "reminders";
    case PrivacyKind::contacts: return "contacts";
    case PrivacyKind::location: return "location";
    case PrivacyKind::accessibility: return "accessibility";
    case PrivacyKind::screen: return "screen";
  }
  return "unknown";
}

}  // namespace mirl
