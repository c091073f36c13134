// A spatial index of places on the globe: the nearest place whose reach covers a point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirl {

struct IndexedPlace {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  std::uint32_t population = 0;
  int id = 0;  // the caller's handle on the place (here: the GeoNames city index)
};

struct PlaceHit {
  int id = 0;
  double distanceMetres = 0;
};

// Mean radius of the Earth (IUGG), the sphere all distances here are measured on.
inline constexpr double earthRadiusMetres = 6371008.8;

// How far from its centre a place still answers for a point: twice the radius of a disc that
// holds its population at 1,500 people per km2, between 5 km and 40 km. See docs/location.md.
double placeReachMetres(std::uint32_t population);
inline constexpr double smallestReachMetres = 5000;
inline constexpr double largestReachMetres = 40000;

double greatCircleMetres(double latitude1, double longitude1, double latitude2,
                         double longitude2);

// An immutable k-d tree over the places' positions as unit vectors, so distances need no
// special case at the poles or the antimeridian; chord length orders points exactly as the
// great-circle distance does.
class PlaceIndex {
 public:
  explicit PlaceIndex(const std::vector<IndexedPlace>& places);

  // The nearest place (by great-circle distance) that lies within its own reach of the point;
  // absent when no place does.
  std::optional<PlaceHit> nearestInReach(double latitude, double longitude) const;

  std::size_t size() const { return nodes_.size(); }

 private:
  using Vector = std::array<double, 3>;
  struct Node {
    Vector position;
    double reachMetres;
    int id;
  };
  struct Search;

  void build(std::size_t begin, std::size_t end, int axis);
  void search(Search& state, std::size_t begin, std::size_t end, int axis) const;

  // Each range [begin, end) keeps its splitting node at its middle, split on `axis`, with
  // the nodes before it not above it on that axis and the nodes after it not below it.
  std::vector<Node> nodes_;
};

}  // namespace mirl
