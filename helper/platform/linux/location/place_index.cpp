/*
 * Finds the nearest place that covers a point, using a k-d tree kept in one flat array. The
 * constructor turns places into nodes and build partitions the array in place; nearestInReach then
 * walks it through search. There are no child pointers, so build and search must keep the same
 * formula for the middle and the same cycle of axes. Candidates are compared by straight chord and
 * converted to metres only for the reach test and the result.
 */
#include "platform/linux/location/place_index.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirl {

namespace {

constexpr double peoplePerSquareKm = 1500;

std::array<double, 3> unitVector(double latitude, double longitude) {
  const double phi = latitude * std::numbers::pi / 180;
  const double lambda = longitude * std::numbers::pi / 180;
  return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

double chordLength(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// On a unit sphere a chord is 2 sin(angle / 2), so a chord of 1 means 60 degrees, about 6,672 km.
// The min keeps a chord rounded just above 2 from making asin return NaN.
double metresFromChord(double chord) {
  return earthRadiusMetres * 2 * std::asin(std::min(1.0, chord / 2));
}

// Capped at half the circumference, beyond which the sine falls again and a longer distance would
// give a shorter chord.
double chordFromMetres(double metres) {
  return 2 * std::sin(std::min(std::numbers::pi, metres / earthRadiusMetres) / 2);
}

}  // namespace

// For 100,000 people the radius is about 4.6 km and the reach about 9.2 km. For 15,000 the doubled
// radius is only about 3.6 km, so the reach is raised to 5 km.
double placeReachMetres(std::uint32_t population) {
  const double builtUpRadiusKm =
      std::sqrt(static_cast<double>(population) / (std::numbers::pi * peoplePerSquareKm));
  return std::clamp(2 * builtUpRadiusKm * 1000, smallestReachMetres, largestReachMetres);
}

double greatCircleMetres(double latitude1, double longitude1, double latitude2,
                         double longitude2) {
  return metresFromChord(
      chordLength(unitVector(latitude1, longitude1), unitVector(latitude2, longitude2)));
}

PlaceIndex::PlaceIndex(const std::vector<IndexedPlace>& places) {
  nodes_.reserve(places.size());
  for (const IndexedPlace& place : places) {
    nodes_.push_back({unitVector(place.latitude, place.longitude),
                      placeReachMetres(place.population), place.id});
  }
  build(0, nodes_.size(), 0);
}

void PlaceIndex::build(std::size_t begin, std::size_t end, int axis) {
  if (end - begin <= 1) return;
  const std::size_t middle = begin + (end - begin) / 2;
  // Puts the median in place without sorting the rest. Nodes equal to it on this axis may land on
  // either side, so search must not rule out a side on equality.
  std::nth_element(nodes_.begin() + static_cast<std::ptrdiff_t>(begin),
                   nodes_.begin() + static_cast<std::ptrdiff_t>(middle),
                   nodes_.begin() + static_cast<std::ptrdiff_t>(end),
                   [axis](const Node& a, const Node& b) {
                     return a.position[static_cast<std::size_t>(axis)] <
                            b.position[static_cast<std::size_t>(axis)];
                   });
  build(begin, middle, (axis + 1) % 3);
  build(middle + 1, end, (axis + 1) % 3);
}

struct PlaceIndex::Search {
  Vector query;
  std::optional<PlaceHit> best;
  double bestChord;  // no place farther than this (in chord length) can improve the answer
};

void PlaceIndex::search(Search& state, std::size_t begin, std::size_t end, int axis) const {
  if (begin >= end) return;
  const std::size_t middle = begin + (end - begin) / 2;
  const Node& node = nodes_[middle];
  const double chord = chordLength(state.query, node.position);
  if (chord < state.bestChord) {
    const double metres = metresFromChord(chord);
    // A place too far for its own reach leaves bestChord alone, so a farther one can still win: a
    // town 6 km away with a reach of 5 km loses to a city 9 km away with a reach of 20 km.
    if (metres <= node.reachMetres) {
      state.best = PlaceHit{node.id, metres};
      state.bestChord = chord;
    }
  }
  const double offset =
      state.query[static_cast<std::size_t>(axis)] - node.position[static_cast<std::size_t>(axis)];
  const int next = (axis + 1) % 3;
  // The query's own side goes first, as a hit there shrinks bestChord and may spare the other
  // side.
  const bool lowFirst = offset < 0;
  if (lowFirst) {
    search(state, begin, middle, next);
  } else {
    search(state, middle + 1, end, next);
  }
  // The far side lies at least |offset| away along this axis.
  if (std::abs(offset) <= state.bestChord) {
    if (lowFirst) {
      search(state, middle + 1, end, next);
    } else {
      search(state, begin, middle, next);
    }
  }
}

std::optional<PlaceHit> PlaceIndex::nearestInReach(double latitude, double longitude) const {
  // Slightly beyond the largest reach, so rounding never hides a place right at its edge.
  Search state{unitVector(latitude, longitude), std::nullopt,
               chordFromMetres(largestReachMetres) * (1 + 1e-9)};
  // Starts on axis 0, as the constructor's build does. An empty index returns at once and leaves
  // the answer absent.
  search(state, 0, nodes_.size(), 0);
  return state.best;
}

}  // namespace mirl
