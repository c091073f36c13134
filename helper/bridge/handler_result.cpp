#include "bridge/handler_result.h"

#include <stdexcept>

#include "bridge/json_safe.h"

namespace mirl {
namespace {

void appendMember(std::string& text, const std::string& key, std::string_view value) {
  if (text.size() > 1) text += ',';
  text += replyText(Json(key));
  text += ':';
  text += value;
}

}  // namespace

std::string replyText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

SerialisedJson serialisedSafe(const Json& value) { return {replyText(jsonSafe(value))}; }

SerialisedJson withSerialisedMember(const Json& object, const std::string& key, std::string_view member) {
  if (!object.is_object()) throw std::invalid_argument("withSerialisedMember needs an object, not " + std::string(object.type_name()));
  const Json safe = jsonSafe(object);
  std::string text = "{";
  text.reserve(member.size() + 256);
  bool placed = false;
  // An object's members are serialised in the order of its keys.
  for (auto it = safe.begin(); it != safe.end(); ++it) {
    if (!placed && key <= it.key()) {
      appendMember(text, key, member);
      placed = true;
    }
    if (it.key() != key) appendMember(text, it.key(), replyText(it.value()));
  }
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
