/*
 * Builds the upright picture by walking its pixels and fetching each from the stored one, so every
 * target pixel is written once. The caller's bitmap is left unchanged.
 */
#include "platform/linux/vision/bitmap_orientation.h"

#include <cstddef>
#include <cstring>

namespace mirl {
namespace {

struct Point {
  int x;
  int y;
};

// The stored pixel that lands at (x, y) of the upright picture.
Point storedPixel(int orientation, int x, int y, int width, int height) {
  // Example for orientation 6 with a stored picture 4 wide and 3 high: upright (0, 0) reads stored
  // (0, 2), the bottom left corner, which a clockwise quarter turn brings to the top left.
  switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {y, height - 1 - x};
    case 7: return {width - 1 - y, height - 1 - x};
    case 8: return {width - 1 - y, x};
    default: return {x, y};
  }
}

}  // namespace

Bitmap uprightBitmap(const Bitmap& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  // Orientations 5 to 8 swap the axes, so width and height change places while the pixel count
  // stays the same.
  const bool quarter = orientation >= 5;
  Bitmap upright;
  upright.width = quarter ? stored.height : stored.width;
  upright.height = quarter ? stored.width : stored.height;
  upright.channels = stored.channels;
  const std::size_t channels = static_cast<std::size_t>(stored.channels);
  upright.pixels.resize(stored.pixels.size());
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      const Point from = storedPixel(orientation, x, y, stored.width, stored.height);
      // Rows are taken as tightly packed, with no padding at their ends.
      const std::size_t source =
          (static_cast<std::size_t>(from.y) * static_cast<std::size_t>(stored.width) +
           static_cast<std::size_t>(from.x)) * channels;
      const std::size_t target =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(upright.width) +
           static_cast<std::size_t>(x)) * channels;
      std::memcpy(&upright.pixels[target], &stored.pixels[source], channels);
    }
  }
  return upright;
}

}  // namespace mirl
