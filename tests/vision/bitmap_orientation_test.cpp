// Turning stored pixels upright for each of the eight orientations.
#include "platform/linux/vision/bitmap_orientation.h"

#include <gtest/gtest.h>

namespace mirl {
namespace {

// A 3 × 2 grey picture whose pixels are their own labels, row by row:  1 2 3 / 4 5 6.
Bitmap labels() { return {3, 2, 1, {1, 2, 3, 4, 5, 6}}; }

TEST(UprightBitmap, AppliesEachOrientation) {
  struct Case {
    int orientation;
    int width;
    std::vector<std::uint8_t> pixels;
  };
  const Case cases[] = {
      {1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
      {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}},
      // 6: turned a quarter clockwise to be seen, so the stored left column becomes the top row.
      {6, 2, {4, 1, 5, 2, 6, 3}}, {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}},
      {0, 3, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const Bitmap upright = uprightBitmap(labels(), c.orientation);
    EXPECT_EQ(upright.width, c.width) << c.orientation;
    EXPECT_EQ(upright.height, 6 / c.width) << c.orientation;
    EXPECT_EQ(upright.pixels, c.pixels) << c.orientation;
  }
}

TEST(UprightBitmap, KeepsColourChannelsTogether) {
  const Bitmap stored{2, 1, 3, {10, 11, 12, 20, 21, 22}};
  const Bitmap upright = uprightBitmap(stored, 6);
  EXPECT_EQ(upright.width, 1);
  EXPECT_EQ(upright.height, 2);
  EXPECT_EQ(upright.pixels, std::vector<std::uint8_t>({10, 11, 12, 20, 21, 22}));
}

}  // namespace
}  // namespace mirl
