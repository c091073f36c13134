// What the tests of the EDS stores share: the process's private desktop session, one
// connection to its data server, and a clean start for each store a test makes.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/desktop_stores/eds_connection.h"
#include "private_desktop_session.h"

namespace mirl::test {

// The connection of this test process to the data server of its private session (both made on
// first use).
std::shared_ptr<eds::Connection> edsConnection();

// Empties the session's data server: every calendar, task list and address book a test made
// goes, and the built-in ones lose their items. Then makes a local calendar "Calendar" and a
// task list "Reminders" and sets them as the defaults.
void freshDesktopData(eds::Connection& eds);

// A local calendar, task list or address book made through the registry; returns its UID.
std::string addLocalSource(eds::Connection& eds, const char* extension, const std::string& title);

}  // namespace mirl::test
