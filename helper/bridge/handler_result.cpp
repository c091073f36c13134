/*
 * Turns what handlers answer into the JSON text of a reply. Values pass through jsonSafe and then
 * replyText, while text serialised ahead is copied as it stands, so it must already be valid JSON.
 * withSerialisedMember joins the two by writing an object member by member around such text.
 * appendJsonString skips the JSON library for strings that need no change and otherwise falls back
 * to replyText, so both routes give the same bytes.
 */
#include "bridge/handler_result.h"

#include <stdexcept>

#include "bridge/json_safe.h"

namespace mirl {
namespace {

// `text` starts as "{", so a size above 1 means a member is already there and a comma is due. The
// key is quoted and escaped here; `value` must be JSON text already.
void appendMember(std::string& text, const std::string& key, std::string_view value) {
  if (text.size() > 1) text += ',';
  text += replyText(Json(key));
  text += ':';
  text += value;
}

bool continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (never a surrogate, an overlong form or
// past U+10FFFF), or 0.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
  // Past the end a byte reads as 0, which lies in no continuation range, so a sequence cut short
  // is refused without a bounds check at each step.
  const auto byte = [&](std::size_t n) { return at + n < text.size() ? static_cast<unsigned char>(text[at + n]) : 0; };
  const unsigned char lead = byte(0);
  // Leads C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(byte(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // Only the second byte needs tighter bounds: after E0 it starts at A0, and after ED it ends at
    // 9F, so ED A0 80, which would be U+D800, gives 0.
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return continuation(byte(1), low, high) && continuation(byte(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // After F4 the second byte ends at 8F: F4 90 80 80 would be U+110000.
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(byte(1), low, high) && continuation(byte(2)) && continuation(byte(3)) ? 4 : 0;
  }
  return 0;
}

// True when the string serialises as its own bytes: well-formed UTF-8 with nothing to escape.
bool verbatim(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == '"' || byte == '\\') return false;
      ++at;
      continue;
    }
    const std::size_t length = sequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  if (!verbatim(text)) {
    out += replyText(Json(text));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

// No indent, non-ASCII text left unescaped, and the replace handler, because the default one
// throws on invalid UTF-8.
std::string replyText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

SerialisedJson serialisedSafe(const Json& value) { return {replyText(jsonSafe(value))}; }

SerialisedJson withSerialisedMember(const Json& object, const std::string& key, std::string_view member) {
  if (!object.is_object()) {
    throw std::invalid_argument("withSerialisedMember needs an object, not " + std::string(object.type_name()));
  }
  const Json safe = jsonSafe(object);
  std::string text = "{";
  text.reserve(member.size() + 256);
  bool placed = false;
  // An object's members are serialised in the order of its keys.
  for (auto it = safe.begin(); it != safe.end(); ++it) {
    // `<=` also covers a key the object already has: the new member takes its place and the test
    // below drops the old one. With members a and c, key b is written just before c.
    if (!placed && key <= it.key()) {
      appendMember(text, key, member);
      placed = true;
    }
    if (it.key() != key) appendMember(text, it.key(), replyText(it.value()));
  }
  // Reached when the key sorts after every other, or the object is empty.
  if (!placed) appendMember(text, key, member);
  text += '}';
  return {std::move(text)};
}

std::optional<Json> HandlerResult::json() const {
  if (serialised_) return Json::parse(*serialised_);
  return value_;
}

std::string HandlerResult::text() const {
  if (serialised_) return *serialised_;
  return replyText(jsonSafe(value_));
}

}  // namespace mirl
