// GeoClue's answers in CoreLocation's terms, and the choice between GeoClue and the script.
#include "platform/linux/location/geoclue_terms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>

#include "helper_process.h"
#include "platform/linux/location/location_service_choice.h"

namespace mirl {
namespace {

// The three finest requests, down to a hundred metres, share the exact level. Beyond them the
// level coarsens step by step, and a bare 50000 m, matching no named constant here, must still
// land on city.
TEST(GeoClueTerms, AccuracyMapsToTheLevelWhoseSourcesReachIt) {
  const struct {
    double metres;
    unsigned level;
  } cases[] = {
      {location_accuracy::best, geoclue_level::exact},
      {location_accuracy::nearestTenMeters, geoclue_level::exact},
      {location_accuracy::hundredMeters, geoclue_level::exact},
      {location_accuracy::kilometer, geoclue_level::street},
      {location_accuracy::threeKilometers, geoclue_level::neighborhood},
      {50000, geoclue_level::city},
  };
  for (const auto& c : cases) EXPECT_EQ(geoclueAccuracyLevel(c.metres), c.level) << c.metres;
}

// Builds the a{sv} dictionary of a GeoClue location object. g_variant_builder_end returns a
// floating reference; sinking it makes the caller the owner, who must unref it.
GVariant* locationProperties(double altitude, bool withTimestamp) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "Latitude", g_variant_new_double(48.1173));
  g_variant_builder_add(&builder, "{sv}", "Longitude", g_variant_new_double(11.516667));
  g_variant_builder_add(&builder, "{sv}", "Accuracy", g_variant_new_double(50));
  g_variant_builder_add(&builder, "{sv}", "Altitude", g_variant_new_double(altitude));
  // Left out altogether rather than set to zero, so the reader's path for a missing key is
  // exercised.
  if (withTimestamp) {
    g_variant_builder_add(&builder, "{sv}", "Timestamp",
                          g_variant_new("(tt)", guint64{1777800000}, guint64{250000}));
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

TEST(GeoClueTerms, LocationObjectBecomesAFixWithAltitudeOnlyWhereKnown) {
  GVariant* known = locationProperties(545.4, true);
  const LocationFix fix = geoclueFix(known);
  // Released before the fix is looked at, so the fix must not depend on the variant's memory.
  g_variant_unref(known);
  EXPECT_EQ(fix.latitude, 48.1173);
  EXPECT_EQ(fix.longitude, 11.516667);
  EXPECT_EQ(fix.horizontalAccuracy, 50);
  EXPECT_EQ(fix.altitude, 545.4);
  // The sign of the vertical accuracy tells whether the altitude counts: zero or more here,
  // negative below where GeoClue knows none.
  EXPECT_GE(fix.verticalAccuracy, 0);
  // The pair is seconds and microseconds: 1777800000 s and 250000 µs make 1777800000250000 µs.
  EXPECT_EQ(fix.timestamp.time_since_epoch(), std::chrono::microseconds(1777800000250000));

  // GeoClue's "unknown" altitude is the lowest double.
  GVariant* unknown = locationProperties(-DBL_MAX, false);
  const LocationFix flat = geoclueFix(unknown);
  g_variant_unref(unknown);
  EXPECT_LT(flat.verticalAccuracy, 0);
  EXPECT_EQ(flat.horizontalAccuracy, 50);
  EXPECT_GT(flat.timestamp.time_since_epoch().count(), 0);  // stamped when it arrived
}

TEST(GeoClueTerms, ErrorsReadAsCoreLocationWouldReportThem) {
  const struct {
    const char* name;
    const char* message;
    int code;
    const char* description;
  } cases[] = {
      {"org.freedesktop.DBus.Error.AccessDenied",
       "'mirl-mac-helper' disallowed by configuration for UID 0", location_error::denied,
       "'mirl-mac-helper' disallowed by configuration for UID 0"},
      {"org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable",
       location_error::locationUnknown, "GeoClue cannot be reached: The name is not activatable"},
      {"org.freedesktop.DBus.Error.Failed", "Failed to query location", geoclueFailureCode,
       "Failed to query location"},
  };
  for (const auto& c : cases) {
    // GLib puts "GDBus.Error:<name>: " in front of the message it is given. The table expects the
    // bare text, so geoclueError has to strip that prefix.
    GError* error = g_dbus_error_new_for_dbus_error(c.name, c.message);
    const LocationError read = geoclueError(*error);
    g_error_free(error);
    EXPECT_EQ(read.code, c.code) << c.name;
    EXPECT_EQ(read.description, c.description) << c.name;
  }
  // A plain GIO error with no D-Bus name behind it, as when the bus socket is absent; it must read
  // as an unknown location, not as a refusal.
  GError* noBus = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file");
  EXPECT_EQ(geoclueError(*noBus).code, location_error::locationUnknown);
  g_error_free(noBus);
}

// Counts the managers each service was asked for.
class CountingFactory final : public LocationManagerFactory {
 public:
  bool locationServicesEnabled() override { return true; }
  // The count is all the test needs, so no manager is built and the caller gets null.
  std::unique_ptr<LocationManager> makeManager(std::weak_ptr<LocationManagerDelegate>) override {
    ++made;
    return nullptr;
  }
  int made = 0;
};

// The four rows cover every combination. A script wins even where GeoClue is reachable, and with
// neither present the choice falls back to the scripted service.
TEST(LocationServiceChoice, ScriptWhereItExistsElseGeoClueWhereReachable) {
  const struct {
    bool script;
    bool reachable;
    LocationBackend chosen;
  } cases[] = {
      {true, true, LocationBackend::scripted},
      {false, true, LocationBackend::geoclue},
      {false, false, LocationBackend::scripted},
      {true, false, LocationBackend::scripted},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::filesystem::path script = dir.path() / "location.json";
    // Only the file's presence differs between rows; it is written before the choice is
    // constructed.
    if (c.script) std::ofstream(script) << "{}";
    auto scripted = std::make_shared<CountingFactory>();
    auto geoclue = std::make_shared<CountingFactory>();
    LocationServiceChoice choice(script, scripted, geoclue, [&] { return c.reachable; });
    EXPECT_EQ(choice.chosen(), c.chosen);
    choice.makeManager({});
    // Both counters are checked, so a choice that asked both services for a manager would fail
    // even if chosen() were right.
    EXPECT_EQ(geoclue->made, c.chosen == LocationBackend::geoclue ? 1 : 0);
    EXPECT_EQ(scripted->made, c.chosen == LocationBackend::scripted ? 1 : 0);
  }
}

}  // namespace
}  // namespace mirl
