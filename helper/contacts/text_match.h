// Text operations of contact search and rows: white space, digits, folding, character counts.
#pragma once

#include <string>
#include <string_view>

namespace mirl {

// Whether the code point is white space or a line break (Unicode Zs, tab, LF, VT, FF, CR, NEL,
// U+2028, U+2029).
bool isWhiteOrBreak(char32_t c);

// The text without leading and trailing white space and line breaks.
std::string trimmedText(std::string_view text);

// The text without any white space or line break, lower-cased.
std::string squash(std::string_view text);

// The ASCII digits 0 to 9 of the text, in order.
std::string digitsOf(std::string_view text);

// Lower-cased, code point by code point.
std::string lowerCased(std::string_view text);

// The text folded for comparison ignoring case, diacritics and character width.
std::string foldedText(std::string_view text);

// Whether `text` contains `needle` ignoring case, diacritics and width; `foldedNeedle` is
// foldedText(needle), computed once by the caller.
bool containsFolded(std::string_view text, std::string_view foldedNeedle);

// Equal ignoring case and character width (diacritics count).
bool sameIgnoringCaseAndWidth(std::string_view a, std::string_view b);

// The first `count` user-perceived characters (grapheme clusters) of the text, and whether it
// had more.
struct Cut {
  std::string text;
  bool cut = false;
};
Cut firstCharacters(std::string_view text, std::size_t count);

}  // namespace mirl
