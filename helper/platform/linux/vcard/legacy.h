// Decoding of the vCard 2.1 value encodings into plain vCard 3.0 raw values.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/vcard/card.h"

namespace mirl::vcard {

// Rewrites a property read from an older card in place: a quoted-printable value is decoded (line
// breaks inside it become \n escapes), a Latin-1 or Windows-1252 charset is converted to UTF-8,
// ENCODING=BASE64 becomes the 3.0 spelling ENCODING=b, and the CHARSET and quoted-printable
// ENCODING parameters are dropped. Properties without these parameters are left as they are.
void modernize(Property& property);

// Whether the parameter part of an unparsed content line asks for quoted-printable, whose lines
// continue after a trailing '=' instead of by folding.
bool looksQuotedPrintable(std::string_view line);

}  // namespace mirl::vcard
