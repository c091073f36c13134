// Escaping of vCard text values and splitting of structured and list values at their separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirl::vcard {

// Text as a vCard 3.0 text value: backslash, comma and semicolon escaped with a backslash, every
// line break (CRLF, CR or LF) written as \n.
std::string escapeText(std::string_view text);

// The reverse: \\ \, \; \: and \n or \N become their characters. A backslash before anything
// else is kept as it stands, so a stray one in a foreign file loses nothing.
std::string unescapeText(std::string_view raw);

// A raw value cut at every `separator` that is not escaped, each piece as written.
std::vector<std::string_view> splitRaw(std::string_view raw, char separator);

// A raw value cut at every `separator` that is not escaped, each piece unescaped. Used with ';'
// for the components of N, ADR and ORG and with ',' for lists such as NICKNAME and CATEGORIES.
// An empty raw value gives one empty piece.
std::vector<std::string> splitValue(std::string_view raw, char separator);

// Each text escaped, joined with `separator`: the raw value that splitValue reads back.
std::string joinValue(const std::vector<std::string>& texts, char separator);

}  // namespace mirl::vcard
