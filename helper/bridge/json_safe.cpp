/*
 * Walks a value depth first and builds a new one, so a replacement deep inside an array or object
 * reaches the result while keys and element order stay as they were.
 */
#include "bridge/json_safe.h"

#include <cmath>
#include <string>

namespace mirl {
namespace {

Json safeValue(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return std::isfinite(value.get<double>()) ? value : Json(nullptr);
    case Json::value_t::array: {
      // Starting from an explicit array keeps an empty one as [], where a default Json would be
      // null.
      Json out = Json::array();
      for (const Json& element : value) out.push_back(safeValue(element));
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = safeValue(it.value());
      return out;
    }
    case Json::value_t::binary:
      // Only the size survives: three bytes become "<3 bytes of binary data>".
      return "<" + std::to_string(value.get_binary().size()) + " bytes of binary data>";
    case Json::value_t::discarded:
      return nullptr;
    default:
      return value;
  }
}

}  // namespace

Json jsonSafe(const std::optional<Json>& value) {
  if (!value) return nullptr;
  return safeValue(*value);
}

}  // namespace mirl
