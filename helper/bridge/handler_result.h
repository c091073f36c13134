// What a handler answers, and the serialisation every reply uses, with room for results whose
// parts were serialised ahead (the rows of a listing page, written straight to text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace mirl {

// JSON text made safe as jsonSafe makes values, then serialised as replies are (replyText).
struct SerialisedJson {
  std::string text;
};

// The text of a reply value: compact, and text that is not valid UTF-8 (a file name, say)
// replaced rather than refused.
std::string replyText(const Json& value);

// Appends `text` as replyText writes a JSON string (quoted, escaped, invalid UTF-8 replaced),
// for rows written straight to text.
void appendJsonString(std::string& out, std::string_view text);

// `value` made safe and serialised as a reply would carry it.
SerialisedJson serialisedSafe(const Json& value);

// The text `object` (made safe) would have with `key` holding the value `member` serialises:
// the member goes where the object's ordered keys would put it. Throws std::invalid_argument
// when `object` is not an object.
SerialisedJson withSerialisedMember(const Json& object, const std::string& key, std::string_view member);

// A JSON value, nothing (written as null), or a value already serialised.
class HandlerResult {
 public:
  HandlerResult(std::nullopt_t) {}
  HandlerResult(Json value) : value_(std::move(value)) {}
  HandlerResult(std::optional<Json> value) : value_(std::move(value)) {}
  HandlerResult(SerialisedJson serialised) : serialised_(std::move(serialised.text)) {}

  // The value; one serialised ahead is read back (for callers that look into a result).
  std::optional<Json> json() const;

  // The text of the reply's `result`: the value made safe and serialised, or the text serialised ahead.
  std::string text() const;

 private:
  std::optional<Json> value_;
  std::optional<std::string> serialised_;
};

}  // namespace mirl
