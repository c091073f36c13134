// GeoClue's words in CoreLocation's terms: accuracy levels, its errors, its location objects.
#pragma once

#include <gio/gio.h>

#include "platform/location_manager.h"

namespace mirl {

// GClueAccuracyLevel: the most a client may learn, which also picks the sources that serve it
// (a source whose best level is above the requested one stays off).
namespace geoclue_level {
inline constexpr unsigned none = 0;
inline constexpr unsigned country = 1;
inline constexpr unsigned city = 4;
inline constexpr unsigned neighborhood = 5;
inline constexpr unsigned street = 6;
inline constexpr unsigned exact = 8;
}  // namespace geoclue_level

// The failures GeoClue reports that CoreLocation has no number of its own for.
inline constexpr int geoclueFailureCode = 2000;

// The level whose sources can reach `metres`: up to a hundred metres only satellite receivers
// (GPS, NMEA) do so reliably, so those ask for the exact level, which GeoClue serves them at.
unsigned geoclueAccuracyLevel(double metres);

// A failed GeoClue call as CoreLocation would report it: the service or its bus out of reach
// is location unknown, a refusal (by the configuration or the agent) is denied, anything else
// carries GeoClue's message.
LocationError geoclueError(const GError& error);

// The properties of an org.freedesktop.GeoClue2.Location object (a{sv}) as a fix. GeoClue has
// no vertical accuracy: where it knows the altitude, the horizontal accuracy stands in for it.
LocationFix geoclueFix(GVariant* properties);

}  // namespace mirl
