// The date forms a request may use, and the day text replies use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/local_time.h"

namespace mirl {

// Accepts, each consuming the whole text: an internet date-time with a zone (Z or ±HH:MM), with
// or without fractional seconds, which is that exact instant; or a local wall-clock time in the
// current zone: yyyy-MM-ddTHH:mm:ss.SSS, yyyy-MM-ddTHH:mm:ss, yyyy-MM-ddTHH:mm,
// yyyy-MM-dd HH:mm:ss, yyyy-MM-dd HH:mm, or yyyy-MM-dd (that day's local midnight).
std::optional<Instant> parseDate(std::string_view text);

// The instant's calendar day in the current zone as "yyyy-MM-dd"; absent for absent.
std::optional<std::string> isoDay(std::optional<Instant> instant);

}  // namespace mirl
