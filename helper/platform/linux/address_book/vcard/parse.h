// Reading vCard text (3.0, and the 2.1 and 4.0 forms other programs write) into cards that
// remember the bytes they were read from.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// The text is not a vCard, or is one broken beyond reading. `line` is the 1-based physical line
// where reading stopped (0 when the text is empty), also named in what().
struct ParseError : std::runtime_error {
  int line;
  ParseError(int line, const std::string& message);
};

// Every card of the text, in order, each with its source: its bytes in the text and where each
// of its properties' content lines lies in them (see CardSource). Accepts CRLF, LF, CR and
// CR CR LF line ends, folded lines, a leading byte-order mark and blank lines. Quoted-printable values and non-UTF-8 Latin-1 charsets of
// vCard 2.1 are decoded into plain 3.0 values, and 2.1's bare parameters (TEL;HOME:) read as
// TYPE values. Nested cards (2.1 AGENT) are skipped. Throws ParseError, never anything else for
// bad input: a text without BEGIN:VCARD, a card without END:VCARD, a line that is not a content
// line, a malformed property name.
std::vector<Card> parseCards(std::string_view text);

}  // namespace mirl::vcard
