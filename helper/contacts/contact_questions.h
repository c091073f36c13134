// What the confirmation questions say: the data a change would drop and how a contact is named.
#pragma once

#include <string>
#include <vector>

#include "platform/contact_store.h"

namespace mirl {

// One short Chinese item per piece of data `before` has and `after` would no longer have:
// cleared scalar properties, emails, phones, addresses, URLs, the birthday, in that order.
std::vector<std::string> lostData(const Contact& before, const Contact& after);

// 「name」, followed by the company (when it differs from the name) and the first phone or
// else email in full-width parentheses.
std::string whoText(const Contact& contact);

}  // namespace mirl
