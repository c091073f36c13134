// The GeoNames city table that libgeonames carries, read one city at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/location/place_index.h"

namespace mirl {

// One city's record. The texts are in the language of the process's message locale where
// the data has a translation (libgeonames looks them up with gettext), otherwise GeoNames'
// own names. Empty texts in the data are absent here.
struct CityRecord {
  std::optional<std::string> name;
  std::optional<std::string> state;
  std::optional<std::string> country;
  std::optional<std::string> countryCode;
  std::optional<std::string> timeZone;
  double latitude = 0;
  double longitude = 0;
  std::uint32_t population = 0;
};

int cityCount();
// `index` must be from 0 to cityCount() - 1.
CityRecord cityRecord(int index);
// Every city's position and population, with its index as the id.
std::vector<IndexedPlace> cityPlaces();

}  // namespace mirl
