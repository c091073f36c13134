// Decoding of the vCard 2.1 value encodings into plain vCard 3.0 raw values.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// Rewrites a property read from an older card in place: a quoted-printable value is decoded (line
// breaks inside it become \n escapes), a Latin-1 or Windows-1252 charset is converted to UTF-8,
// ENCODING=BASE64 becomes the 3.0 spelling ENCODING=b, and the CHARSET and quoted-printable
// ENCODING parameters are dropped. Properties without these parameters are left as they are.
void modernize(Property& property);

// Whether the property's value is quoted-printable (ENCODING=QUOTED-PRINTABLE, or 2.1's bare
// QUOTED-PRINTABLE), whose lines continue after a trailing '=' instead of by folding.
bool isQuotedPrintable(const Property& property);

}  // namespace mirl::vcard
