/*
 * Converts between photo properties and raw image bytes with a format word. photoOf accepts inline
 * base64 marked by ENCODING and base64 "data:" URIs, and both paths end in base64Decode;
 * photoProperty goes the other way and writes the ENCODING=b form. Anything that can't be decoded
 * comes back as an absent value rather than an exception.
 */
#include "platform/linux/address_book/vcard/photo.h"


namespace mirl::vcard {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;  // '-' and '_' of the URL-safe alphabet, seen in the wild
  if (c == '/' || c == '_') return 63;
  return -1;
}

// "image/jpeg" or "jpeg" as the TYPE word "JPEG".
std::string formatWord(std::string_view type) {
  if (auto slash = type.find('/'); slash != std::string_view::npos) type = type.substr(slash + 1);
  return upperAscii(type);
}

// The caller must have checked for the leading "data:", because five characters are cut off
// unseen. "data:image/jpeg;base64,..." has the head "image/jpeg;base64"; dropping its last 7
// characters leaves "image/jpeg", hence "JPEG". URIs with another encoding of the data are
// declined.
std::optional<Photo> fromDataUri(std::string_view uri) {
  auto comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view head = uri.substr(5, comma - 5);  // after "data:"
  if (!head.ends_with(";base64")) return std::nullopt;
  auto bytes = base64Decode(uri.substr(comma + 1));
  if (!bytes) return std::nullopt;
  return Photo{formatWord(head.substr(0, head.size() - 7)), std::move(*bytes)};
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Rounded up to whole groups of four: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  // One or two bytes are left over. They fill the high end of the 24 bits, and '=' stands in for
  // the missing letters: the single byte "M" (0x4D) gives sextets 19 and 16, so "TQ==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Blanks and line ends are skipped anywhere, and missing '=' padding is accepted. Empty text
// decodes to an empty string, not to an absent value.
std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int value = sextet(c);
    if (value < 0 || padding) return std::nullopt;  // a foreign character, or data after '='
    // Fewer than 8 bits are pending between characters, so the mask drops only bits already
    // written out and keeps the buffer from growing.
    buffer = (buffer << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Complete input leaves 0, 2 or 4 bits: "TQ==" has 12, of which 8 make "M" and 4 are dropped.
  if (bits >= 6) return std::nullopt;  // one stray sextet: not a whole byte
  return out;
}

std::optional<Photo> photoOf(const Property& property) {
  // Checked before ENCODING, since a data URI states its own encoding and needs no such parameter.
  if (property.value.starts_with("data:")) return fromDataUri(property.value);
  auto encoding = property.param("ENCODING");
  // Without a base64 marker the value may be something else, such as a link to a picture, so it is
  // not decoded.
  if (!encoding || !(sameName(*encoding, "b") || sameName(*encoding, "BASE64"))) return std::nullopt;
  auto bytes = base64Decode(property.value);
  if (!bytes) return std::nullopt;
  auto types = property.paramValues("TYPE");
  return Photo{types.empty() ? std::string() : formatWord(types.front()), std::move(*bytes)};
}

Property photoProperty(const Photo& photo, std::string_view name) {
  Property p{.group = {}, .name = upperAscii(name), .params = {{"ENCODING", {"b"}}}, .value = base64Encode(photo.bytes)};
  // An empty format, which photoOf returns when there is no TYPE, writes no TYPE parameter.
  if (!photo.format.empty()) p.params.push_back({"TYPE", {photo.format}});
  return p;
}

}  // namespace mirl::vcard
