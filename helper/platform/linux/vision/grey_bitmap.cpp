#include "platform/linux/vision/grey_bitmap.h"

#include <cstddef>

namespace mirl {

Bitmap greyBitmap(Bitmap bitmap) {
  if (bitmap.channels != 3) return bitmap;
  const std::size_t count = bitmap.pixels.size() / 3;
  std::uint8_t* pixels = bitmap.pixels.data();
  // Pixel i is written at i and read from 3i: never ahead of what is still to be read.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* rgb = pixels + 3 * i;
    pixels[i] = static_cast<std::uint8_t>(0.3 * rgb[0] + 0.5 * rgb[1] + 0.2 * rgb[2] + 0.5);
  }
  bitmap.pixels.resize(count);
  bitmap.pixels.shrink_to_fit();
  bitmap.channels = 1;
  return bitmap;
}

}  // namespace mirl
