// The location methods: location.get (where this Mac is) and location.geocode (an address).
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"
#include "location/one_shot_locator.h"
#include "platform/platform.h"

namespace mirl {

// How long each step may take, in seconds. The defaults are the program's; tests shorten them.
struct LocationLimits {
  double locate = 20;   // a fix for location.get
  double address = 6;   // the address location.get adds to its fix
  double geocode = 12;  // the address location.geocode looks up
  LocatorPacing pacing;
};

// The fix as location.get answers it, without the address keys; metres to one decimal.
Json fixRow(const LocationFix& fix);

// location.get: the guard, one fix, then its address (whose failure only sets address_error).
Json currentLocation(const Platform& platform, const LocationLimits& limits = {});

// location.geocode: the address of the coordinate in `params`, with the coordinate added.
Json geocodeCoordinate(const Platform& platform, const Params& params,
                       const LocationLimits& limits = {});

// Registers location.get, then location.geocode.
void registerLocation(Router& router, Platform& platform, LocationLimits limits = {});

}  // namespace mirl
