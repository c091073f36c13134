// The guards a method calls before it touches calendars, reminders, contacts or location.
#pragma once

#include "platform/event_store.h"
#include "platform/privacy_state.h"

namespace mirl {

// Each returns when access is granted and otherwise throws os_permission with a message that
// says what the person has to do and the matching System Settings link as `settingsUrl`.
// Nothing is ever shown to the person.
void ensureEvents(PrivacyState& privacy, EntityType entity);
void ensureContacts(PrivacyState& privacy);
void ensureLocation(PrivacyState& privacy);

}  // namespace mirl
