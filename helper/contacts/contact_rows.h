// The JSON shapes contacts are returned in: the summary row, the detail row and their entries,
// and the display name.
#pragma once

#include <optional>
#include <string>

#include "bridge/json.h"
#include "platform/contact_store.h"

namespace mirl {

// The formatted full name, else the organization, the first email, the first phone, else
// "(no name)". Never empty.
std::string contactDisplayName(const Contact& contact);

// "YYYY-MM-DD", or "--MM-DD" without a year; absent without a month or a day.
std::optional<std::string> dayText(const std::optional<DateParts>& components);

Json emailsOf(const Contact& contact);
Json phonesOf(const Contact& contact);
Json addressEntry(const Labeled<PostalAddress>& address);
Json addressesOf(const Contact& contact);

Json contactSummary(const Contact& contact);
Json contactDetail(const Contact& contact);

}  // namespace mirl
