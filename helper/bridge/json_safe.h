// Reduces any handler value or error detail to plain JSON: absent and non-finite numbers become null.
#pragma once

#include <optional>

#include "bridge/json.h"

namespace mirl {

// Never fails and never changes its input. Dates and URLs are already text by the time they are
// Json values (see local_time.h), so what is left to do is absent → null, NaN/±inf → null, and
// binary data → a short description.
Json jsonSafe(const std::optional<Json>& value);

}  // namespace mirl
