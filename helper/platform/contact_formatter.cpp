#include "platform/contact_formatter.h"

#include <cstdint>
#include <vector>

namespace mirl {
namespace {

// The next code point of UTF-8 text, or 0xFFFD (advancing one byte) for a broken sequence.
char32_t nextCodePoint(const std::string& text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
  at += length;
  return code;
}

bool isEastAsian(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) ||   // Hangul Jamo
         (c >= 0x3040 && c <= 0x30FF) ||   // Hiragana, Katakana
         (c >= 0x3130 && c <= 0x318F) ||   // Hangul compatibility Jamo
         (c >= 0x3400 && c <= 0x4DBF) ||   // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||   // CJK unified ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||   // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||   // CJK compatibility ideographs
         (c >= 0x20000 && c <= 0x3134F);   // CJK extensions B to G
}

std::string trimmedSpaces(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) {
    const std::string piece = trimmedSpaces(part);
    if (piece.empty()) continue;
    if (!out.empty()) out += separator;
    out += piece;
  }
  return out;
}

}  // namespace

KeySet fullNameKeys() {
  return {ContactKey::contactType, ContactKey::namePrefix, ContactKey::givenName, ContactKey::middleName,
          ContactKey::familyName, ContactKey::nameSuffix, ContactKey::organizationName};
}

bool hasEastAsianScript(const std::string& text) {
  for (std::size_t at = 0; at < text.size();)
    if (isEastAsian(nextCodePoint(text, at))) return true;
  return false;
}

std::optional<std::string> formattedFullName(const Contact& c) {
  for (ContactKey key : fullNameKeys().list())
    if (!c.has(key)) return std::nullopt;
  // An organization is shown by its name; one without a name falls back to the person's.
  std::string name = c.type == ContactType::organization ? trimmedSpaces(c.organizationName) : std::string();
  if (name.empty() && (hasEastAsianScript(c.familyName) || hasEastAsianScript(c.givenName)))
    name = joined({c.familyName, c.middleName, c.givenName}, "");
  if (name.empty()) name = joined({c.namePrefix, c.givenName, c.middleName, c.familyName, c.nameSuffix}, " ");
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace mirl
