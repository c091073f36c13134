// The JSON value type every part of the helper speaks: nlohmann's, with integers and doubles kept apart.
#pragma once

#include <nlohmann/json.hpp>

namespace mirl {

using Json = nlohmann::json;

}  // namespace mirl
