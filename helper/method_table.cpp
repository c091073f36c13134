/*
 * Hands the same router and platform to each group's registration in turn, so every handler is in
 * place once the single call returns; a new group needs its own include and its own line here.
 */
#include "method_table.h"

#include "calendar/calendar_methods.h"
#include "contacts/contact_methods.h"
#include "files/register_system.h"
#include "files/register_vision.h"
#include "location/location_methods.h"
#include "owner/owner_verification.h"
#include "permissions/permission_methods.h"
#include "reminders/reminder_methods.h"

namespace mirl {

void registerAllMethods(Router& router, Platform& platform) {
  registerPermissions(router, platform);
  registerCalendar(router, platform);
  registerReminders(router, platform);
  registerContacts(router, platform);
  registerLocation(router, platform);
  registerVision(router, platform);
  registerSystem(router, platform);
  registerOwnerAuth(router, platform);
}

}  // namespace mirl
