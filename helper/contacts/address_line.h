// Postal addresses written as a mailing label, in the order the address's country uses, and as
// one line.
#pragma once

#include <string>

#include "platform/postal_address.h"

namespace mirl {

// The mailing-label text, one line per line of the label, joined with '\n'. The country code
// (lower or upper case) chooses the layout: street first and "city state zip" (the default,
// as in the United States), "zip city" (most of Europe), city lines before the street for
// China, Japan, Korea and Taiwan, and a few others. Empty parts are left out.
std::string mailingAddress(const PostalAddress& address);

// The label's lines, each trimmed of white space, empty ones dropped, joined with ", ".
std::string addressLine(const PostalAddress& address);

}  // namespace mirl
