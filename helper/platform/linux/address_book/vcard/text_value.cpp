/*
 * Converts between plain text and the escaped form a content line carries, and cuts raw values at
 * separators. Splitting has to come before unescaping, since afterwards an escaped separator looks
 * like a real one; splitValue keeps that order and joinValue mirrors it.
 */
#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ',': out += "\\,"; break;
      case ';': out += "\\;"; break;
      case '\r':
        // Skips the LF of a CRLF pair, which would otherwise give a second \n.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // A backslash that ends the value has nothing to escape and is kept.
    if (c != '\\' || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    char next = raw[i + 1];
    switch (next) {
      case '\\': case ',': case ';': case ':': out += next; ++i; break;
      case 'n': case 'N': out += '\n'; ++i; break;
      default: out += c;  // not an escape: keep the backslash, read `next` normally
    }
  }
  return out;
}

std::vector<std::string_view> splitRaw(std::string_view raw, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\') {
      // In "a\;b;c" this steps over the first semicolon, giving "a\;b" and "c". A trailing
      // backslash just ends the loop.
      ++i;  // the escaped character never separates
    } else if (raw[i] == separator) {
      pieces.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  }
  // Runs even when nothing is left, so the result is never empty and "a;" gives "a" and "".
  pieces.push_back(raw.substr(start));
  return pieces;
}

std::vector<std::string> splitValue(std::string_view raw, char separator) {
  std::vector<std::string> pieces;
  for (std::string_view piece : splitRaw(raw, separator)) pieces.push_back(unescapeText(piece));
  return pieces;
}

std::string joinValue(const std::vector<std::string>& texts, char separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += escapeText(texts[i]);
  }
  return out;
}

}  // namespace mirl::vcard
