#include "platform/linux/location/geonames_cities.h"

#include <geonames.h>
#include <libintl.h>

#include <memory>
#include <stdexcept>

namespace mirl {

namespace {

// The library's gettext domain, whose catalogues live in the system's locale folder.
constexpr const char* geonamesDomain = "geonames";

struct CityFree {
  void operator()(::GeonamesCity* city) const { geonames_city_free(city); }
};
using CityHandle = std::unique_ptr<::GeonamesCity, CityFree>;

CityHandle openCity(int index) {
  CityHandle city(geonames_get_city(index));
  if (!city) {
    throw std::out_of_range("libgeonames has no city at index " + std::to_string(index));
  }
  return city;
}

std::optional<std::string> text(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Translations come back in the codeset of LC_CTYPE unless the domain says otherwise; the
// program keeps LC_CTYPE at "C", where Chinese names would turn into question marks.
void askForUtf8Names() {
  static const bool bound = bind_textdomain_codeset(geonamesDomain, "UTF-8") != nullptr;
  (void)bound;
}

}  // namespace

int cityCount() { return geonames_get_n_cities(); }

CityRecord cityRecord(int index) {
  askForUtf8Names();
  CityHandle city = openCity(index);
  CityRecord record;
  record.name = text(geonames_city_get_name(city.get()));
  record.state = text(geonames_city_get_state(city.get()));
  record.country = text(geonames_city_get_country(city.get()));
  record.countryCode = text(geonames_city_get_country_code(city.get()));
  record.timeZone = text(geonames_city_get_timezone(city.get()));
  record.latitude = geonames_city_get_latitude(city.get());
  record.longitude = geonames_city_get_longitude(city.get());
  record.population = geonames_city_get_population(city.get());
  return record;
}

std::vector<IndexedPlace> cityPlaces() {
  const int count = cityCount();
  std::vector<IndexedPlace> places;
  places.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    CityHandle city = openCity(index);
    places.push_back({geonames_city_get_latitude(city.get()),
                      geonames_city_get_longitude(city.get()),
                      geonames_city_get_population(city.get()), index});
  }
  return places;
}

}  // namespace mirl
