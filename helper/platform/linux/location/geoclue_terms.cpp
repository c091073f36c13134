/*
 * Translates between GeoClue's D-Bus terms and CoreLocation's: a desired accuracy becomes the
 * level a client requests, while a failed call or a location's property dictionary becomes a
 * LocationError or a LocationFix. The conversions keep no state and make no bus calls. Missing or
 * mistyped properties turn into defaults instead of errors.
 */
#include "platform/linux/location/geoclue_terms.h"

#include <cfloat>
#include <chrono>
#include <memory>
#include <string>

namespace mirl {
namespace {

// An error raised locally, such as a timeout or a cancelled call, carries no D-Bus name and so
// matches none.
bool isRemoteError(const GError& error, const char* name) {
  if (!g_dbus_error_is_remote_error(&error)) return false;
  const std::unique_ptr<gchar, decltype(&g_free)> remote(g_dbus_error_get_remote_error(&error),
                                                         g_free);
  return remote && std::string(remote.get()) == name;
}

// The error's own text without GDBus's "GDBus.Error:name: " prefix.
std::string plainMessage(const GError& error) {
  // Stripping edits the message in place, and the D-Bus name may be readable only from that
  // prefix, so the original stays whole for the name checks that follow in geoclueError.
  std::unique_ptr<GError, decltype(&g_error_free)> copy(g_error_copy(&error), g_error_free);
  g_dbus_error_strip_remote_error(copy.get());
  return copy->message != nullptr ? copy->message : "";
}

bool serviceOutOfReach(const GError& error) {
  if (isRemoteError(error, "org.freedesktop.DBus.Error.ServiceUnknown") ||
      isRemoteError(error, "org.freedesktop.DBus.Error.NameHasNoOwner") ||
      isRemoteError(error, "org.freedesktop.DBus.Error.Spawn.ChildExited") ||
      isRemoteError(error, "org.freedesktop.DBus.Error.UnknownObject")) {
    return true;
  }
  // No bus to talk to: its socket missing or refusing, or the connection gone.
  return error.domain == G_IO_ERROR &&
         (error.code == G_IO_ERROR_NOT_FOUND || error.code == G_IO_ERROR_CONNECTION_REFUSED ||
          error.code == G_IO_ERROR_CLOSED || error.code == G_IO_ERROR_BROKEN_PIPE);
}

// The typed lookup also gives null for a value of another type; a hit is a new reference that must
// be released.
bool hasDouble(GVariant* properties, const char* key) {
  GVariant* value = g_variant_lookup_value(properties, key, G_VARIANT_TYPE_DOUBLE);
  if (value == nullptr) return false;
  g_variant_unref(value);
  return true;
}

double doubleProperty(GVariant* properties, const char* key, double otherwise) {
  double value = otherwise;
  if (!g_variant_lookup(properties, key, "d", &value)) return otherwise;
  return value;
}

}  // namespace

// Bounds are inclusive and tested from finest to coarsest: 100 metres gives exact, 101 street,
// 3000 neighborhood, 3001 city.
unsigned geoclueAccuracyLevel(double metres) {
  if (metres <= location_accuracy::hundredMeters) return geoclue_level::exact;
  if (metres <= location_accuracy::kilometer) return geoclue_level::street;
  if (metres <= location_accuracy::threeKilometers) return geoclue_level::neighborhood;
  return geoclue_level::city;
}

LocationError geoclueError(const GError& error) {
  const std::string message = plainMessage(error);
  // Callers branch on this code: a session keeps its client after a denial but drops it after
  // other failures.
  if (isRemoteError(error, "org.freedesktop.DBus.Error.AccessDenied")) {
    return {location_error::denied, message};
  }
  if (serviceOutOfReach(error)) {
    return {location_error::locationUnknown, "GeoClue cannot be reached: " + message};
  }
  return {geoclueFailureCode, message};
}

LocationFix geoclueFix(GVariant* properties) {
  LocationFix fix;
  fix.latitude = doubleProperty(properties, "Latitude", 0);
  fix.longitude = doubleProperty(properties, "Longitude", 0);
  // Without a latitude or an accuracy the fix is not one.
  const bool placed = hasDouble(properties, "Latitude") && hasDouble(properties, "Longitude");
  fix.horizontalAccuracy = placed ? doubleProperty(properties, "Accuracy", -1) : -1;
  // GeoClue marks an unknown altitude with the lowest double.
  const double altitude = doubleProperty(properties, "Altitude", -DBL_MAX);
  // A missing altitude defaults to the same marker, so one test covers both cases.
  if (altitude > -DBL_MAX && fix.horizontalAccuracy >= 0) {
    fix.altitude = altitude;
    fix.verticalAccuracy = fix.horizontalAccuracy;
  }
  guint64 seconds = 0;
  guint64 microseconds = 0;
  if (g_variant_lookup(properties, "Timestamp", "(tt)", &seconds, &microseconds)) {
    // Both parts add up: 10 s and 250000 µs make 10.25 s past the epoch.
    fix.timestamp = Instant(std::chrono::duration_cast<Instant::duration>(
        std::chrono::seconds(seconds) + std::chrono::microseconds(microseconds)));
  } else {
    fix.timestamp = now();
  }
  return fix;
}

}  // namespace mirl
