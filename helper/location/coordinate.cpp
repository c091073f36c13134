#include "location/coordinate.h"

#include <cmath>
#include <optional>

#include "bridge/helper_error.h"
#include "location/number_text.h"

namespace mirl {

Coordinate coordinate(const Params& params) {
  const std::optional<double> latitude = params.number("latitude");
  const std::optional<double> longitude = params.number("longitude");
  if (!latitude || !longitude) throw invalidArgs("latitude and longitude are required numbers");
  // Written so that a value that is not a number at all fails too.
  if (!(std::fabs(*latitude) <= 90)) {
    throw invalidArgs("latitude must be within [-90, 90], got " + numberText(*latitude));
  }
  if (!(std::fabs(*longitude) <= 180)) {
    throw invalidArgs("longitude must be within [-180, 180], got " + numberText(*longitude));
  }
  return {*latitude, *longitude};
}

}  // namespace mirl
