#include "contacts/address_line.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "contacts/text_match.h"

namespace mirl {
namespace {

// How the lines of a label are laid out. In a pattern, {s} street, {c} city, {r} state or
// region, {z} postal code, {n} country; parts on one line are separated as the pattern says.
enum class Layout { us, europe, britain, eastAsia, japan, brazil, russia };

struct CountryLayout {
  std::string_view code;
  Layout layout;
};

constexpr std::array<CountryLayout, 35> layouts{{
    {"at", Layout::europe}, {"be", Layout::europe}, {"ch", Layout::europe}, {"cz", Layout::europe},
    {"de", Layout::europe}, {"dk", Layout::europe}, {"es", Layout::europe}, {"fi", Layout::europe},
    {"fr", Layout::europe}, {"gr", Layout::europe}, {"hu", Layout::europe}, {"it", Layout::europe},
    {"li", Layout::europe}, {"lu", Layout::europe}, {"nl", Layout::europe}, {"no", Layout::europe},
    {"pl", Layout::europe}, {"pt", Layout::europe}, {"se", Layout::europe}, {"si", Layout::europe},
    {"sk", Layout::europe}, {"is", Layout::europe}, {"il", Layout::europe}, {"tr", Layout::europe},
    {"mx", Layout::europe}, {"ar", Layout::europe},
    {"gb", Layout::britain}, {"ie", Layout::britain}, {"nz", Layout::britain},
    {"cn", Layout::eastAsia}, {"tw", Layout::eastAsia}, {"kr", Layout::eastAsia},
    {"jp", Layout::japan}, {"br", Layout::brazil}, {"ru", Layout::russia},
}};

Layout layoutOf(const std::string& code) {
  const std::string lower = lowerCased(code);
  for (const CountryLayout& c : layouts)
    if (c.code == lower) return c.layout;
  return Layout::us;
}

// Parts joined with the separator, empty ones left out.
std::string line(std::initializer_list<std::string> parts, std::string_view separator = " ") {
  std::string out;
  for (const std::string& part : parts) {
    const std::string piece = trimmedText(part);
    if (piece.empty()) continue;
    if (!out.empty()) out += separator;
    out += piece;
  }
  return out;
}

// Chinese, Japanese and Korean addresses run their units together ("上海市浦东新区"); a name
// in Latin letters still needs a space beside its neighbour ("Shanghai Municipality Shanghai").
std::string runTogether(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    const std::string piece = trimmedText(part);
    if (piece.empty()) continue;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (!out.empty() && (ascii(out.back()) || ascii(piece.front()))) out += ' ';
    out += piece;
  }
  return out;
}

std::vector<std::string> linesOf(const PostalAddress& a) {
  switch (layoutOf(a.isoCountryCode)) {
    case Layout::europe: return {a.street, line({a.postalCode, a.city}), a.state, a.country};
    case Layout::britain: return {a.street, a.city, a.state, a.postalCode, a.country};
    case Layout::eastAsia: return {a.country, runTogether({a.state, a.city}), a.street, a.postalCode};
    case Layout::japan: return {line({a.postalCode.empty() ? "" : "〒" + a.postalCode}), runTogether({a.state, a.city}), a.street, a.country};
    case Layout::brazil: return {a.street, line({a.city, a.state}, " - "), a.postalCode, a.country};
    case Layout::russia: return {a.street, a.city, a.state, a.postalCode, a.country};
    case Layout::us: break;
  }
  return {a.street, line({a.city, line({a.state, a.postalCode})}, " "), a.country};
}

bool isBreak(char32_t c) {
  return c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Splits at every kind of line break (CRLF too, as two breaks with nothing between).
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size() - i);
    char32_t c = byte;
    if (length == 2) c = ((byte & 0x1F) << 6) | (text[i + 1] & 0x3F);
    if (length == 3) c = ((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    if (isBreak(c)) pieces.emplace_back();
    else pieces.back().append(text, i, length);
    i += length;
  }
  return pieces;
}

// Trims blanks but not line breaks: a break has already cut the text.
std::string trimmedBlanks(const std::string& text) { return trimmedText(text); }

}  // namespace

std::string mailingAddress(const PostalAddress& address) {
  std::string out;
  for (const std::string& l : linesOf(address)) {
    if (l.empty()) continue;
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::string addressLine(const PostalAddress& address) {
  std::string out;
  for (const std::string& piece : splitLines(mailingAddress(address))) {
    const std::string clean = trimmedBlanks(piece);
    if (clean.empty()) continue;
    if (!out.empty()) out += ", ";
    out += clean;
  }
  return out;
}

}  // namespace mirl
