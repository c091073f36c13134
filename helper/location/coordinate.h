// A point on Earth given by the assistant, read and checked from a request's parameters.
#pragma once

#include "bridge/params.h"

namespace mirl {

struct Coordinate {
  double latitude = 0;   // degrees, -90 to 90
  double longitude = 0;  // degrees, -180 to 180
};

// `latitude` and `longitude`, any JSON numbers within their ranges (the bounds included).
// Throws invalid_args naming what is missing or out of range.
Coordinate coordinate(const Params& params);

}  // namespace mirl
