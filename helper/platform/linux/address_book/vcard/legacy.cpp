/*
 * Turns property values in older encodings into the plain form the rest of the vCard code works
 * with. modernize drives the steps in a fixed order: quoted-printable to bytes, bytes to UTF-8,
 * then line breaks to escapes, and last the parameters that described the old form.
 * isQuotedPrintable is also of use before that, while the ENCODING parameter is still there, to
 * tell whether a value runs on over further lines.
 */
#include "platform/linux/address_book/vcard/legacy.h"

#include <array>

namespace mirl::vcard {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "=3D" becomes 3 * 16 + 13 = 61, which is '='. Output is not scanned again, so "=3D41" yields the
// text "=41" and not "A". An '=' without two hex digits after it stays in place.
std::string decodeQuotedPrintable(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '=' && i + 2 < raw.size()) {
      int high = hexDigit(raw[i + 1]);
      int low = hexDigit(raw[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += raw[i];  // a lone '=' is kept as written
  }
  return out;
}

// Decoded line breaks become the \n escape of a 3.0 value.
std::string escapeLineBreaks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // CR LF is one break, so the LF is skipped and a single \n escape is written.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (text[i] == '\n') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isLatin1(std::string_view charset) {
  constexpr std::array names{"ISO-8859-1", "ISO8859-1", "LATIN1", "ISO-8859-15", "WINDOWS-1252", "CP1252"};
  for (const char* name : names)
    if (sameName(charset, name)) return true;
  return false;
}

// Each byte is taken as the code point of the same number, which needs two UTF-8 bytes from 0x80
// up: 0xE9 becomes 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool isQuotedPrintable(const Property& property) {
  for (const auto& value : property.paramValues("ENCODING"))
    if (sameName(value, "QUOTED-PRINTABLE")) return true;
  return false;
}

void modernize(Property& property) {
  auto encoding = property.param("ENCODING");
  auto charset = property.param("CHARSET");
  if (!encoding && !charset) return;
  // Worked out before any parameter is removed, as the later steps still depend on it.
  bool quoted = isQuotedPrintable(property);
  if (quoted) property.value = decodeQuotedPrintable(property.value);
  // The charset describes the decoded bytes, so this has to follow the quoted-printable step;
  // before it, "=E9" would be nothing but ASCII.
  if (charset && isLatin1(*charset)) property.value = latin1ToUtf8(property.value);
  if (quoted) property.value = escapeLineBreaks(property.value);
  property.removeParam("CHARSET");
  // 8BIT and 7BIT values are already plain, so the parameter has nothing left to say.
  if (quoted || (encoding && (sameName(*encoding, "8BIT") || sameName(*encoding, "7BIT"))))
    property.removeParam("ENCODING");
  else if (encoding && sameName(*encoding, "BASE64"))
    property.setParam("ENCODING", {"b"});
}

}  // namespace mirl::vcard
