/*
 * Lays out postal address parts as a mailing label in the order used by the country, and joins the
 * lines of a text into one. The country code selects a layout, the layout yields candidate lines,
 * and the label keeps those that are not blank. The same country table also answers whether the
 * house number follows the street name, so a change to it affects both.
 */
#include "location/postal_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "bridge/params.h"

namespace mirl {
namespace {

enum class Layout { streetFirst, postalCodeFirst, britain, countryFirst };

// Entries are in lower case, as layoutFor lowers the code before it searches. "fr" and "lu" belong
// here for their line order, though houseNumberFollowsStreet excludes them.
constexpr std::array<std::string_view, 26> postalCodeFirst{
    "at", "be", "ch", "cz", "de", "dk", "es", "fi", "fr", "gr", "hr", "hu", "is",
    "it", "li", "lu", "nl", "no", "pl", "pt", "ro", "se", "si", "sk", "tr", "mx"};
constexpr std::array<std::string_view, 3> britain{"gb", "ie", "nz"};
constexpr std::array<std::string_view, 5> countryFirst{"cn", "hk", "jp", "kr", "tw"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

Layout layoutFor(std::string code) {
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (among(postalCodeFirst, code)) return Layout::postalCodeFirst;
  if (among(britain, code)) return Layout::britain;
  if (among(countryFirst, code)) return Layout::countryFirst;
  // Unlisted and empty codes end up here.
  return Layout::streetFirst;
}

// The non-empty parts, trimmed, joined with `separator`.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator) {
  std::string out;
  for (std::string_view part : parts) {
    const std::string piece = trimmed(part);
    if (piece.empty()) continue;
    if (!out.empty()) out += separator;
    out += piece;
  }
  return out;
}

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Chinese, Japanese and Korean addresses run their units together ("上海市浦东新区"); a
// romanised name still needs a space beside its neighbour ("Shanghai Municipality Shanghai").
std::string runTogether(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    const std::string piece = trimmed(part);
    if (piece.empty()) continue;
    // The test looks at the bytes on both sides of the seam. In UTF-8 every byte of a Chinese,
    // Japanese or Korean character is 0x80 or above, so "上海市" and "浦东新区" join directly, while one
    // ASCII neighbour is enough for a space: "Tokyo" and "渋谷区" give "Tokyo 渋谷区".
    if (!out.empty() && (isAscii(out.back()) || isAscii(piece.front()))) out += ' ';
    out += piece;
  }
  return out;
}

std::vector<std::string> labelLines(const PostalParts& a) {
  switch (layoutFor(a.isoCountryCode)) {
    case Layout::postalCodeFirst:
      // The state has no place in this layout: postal code "10117" and city "Berlin" give the line
      // "10117 Berlin".
      return {a.street, a.subLocality, joined({a.postalCode, a.city}, " "), a.country};
    case Layout::britain:
      return {a.street, a.subLocality, a.city, a.state, a.postalCode, a.country};
    case Layout::countryFirst:
      // From the largest unit down, as these countries address mail.
      return {a.country, runTogether({a.state, a.city, a.subLocality}), a.street, a.postalCode};
    case Layout::streetFirst:
      break;
  }
  // City, state and postal code share a line without commas, as in "Springfield IL 62701"; a
  // missing one leaves no double space.
  return {a.street, a.subLocality, joined({a.city, a.state, a.postalCode}, " "), a.country};
}

bool startsLineBreak(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // Set even when the answer is false, because the caller advances by it either way.
  length = 1;
  if (byte == '\n' || byte == '\r' || byte == 0x0B || byte == 0x0C) return true;
  // U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8/A9).
  if (text.substr(at, 2) == "\xC2\x85") return (length = 2), true;
  // Near the end of the text substr returns fewer bytes instead of throwing, so the comparison
  // simply fails.
  if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") {
    return (length = 3), true;
  }
  return false;
}

}  // namespace

bool houseNumberFollowsStreet(const std::string& isoCountryCode) {
  // France and Luxembourg write the postal code first but the number before the street.
  std::string code = isoCountryCode;
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Built on the layout table so that the two cannot drift apart; the two exceptions are compared
  // in lower case, hence the conversion above.
  return layoutFor(code) == Layout::postalCodeFirst && code != "fr" && code != "lu";
}

std::string mailingLabel(const PostalParts& address) {
  std::string label;
  for (const std::string& line : labelLines(address)) {
    const std::string clean = trimmed(line);
    // Parts the address lacks arrive as empty lines and are dropped, so the label has no blank
    // lines.
    if (clean.empty()) continue;
    if (!label.empty()) label += '\n';
    label += clean;
  }
  return label;
}

std::string joinedLines(const std::string& text) {
  std::string out;
  const auto take = [&out](std::string_view piece) {
    const std::string clean = trimmed(piece);
    if (clean.empty()) return;
    if (!out.empty()) out += ", ";
    out += clean;
  };
  std::size_t start = 0;
  // Moving on byte by byte is fine in UTF-8, since the later bytes of a character can never look
  // like the start of a line break. "A\r\nB" counts as two breaks; the empty piece between them is
  // dropped, which gives "A, B".
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (startsLineBreak(text, at, length)) {
      take(std::string_view(text).substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  // Takes the text after the last break, or the whole text if there was none; after a final break
  // it is empty and adds nothing.
  take(std::string_view(text).substr(start));
  return out;
}

}  // namespace mirl
