// Turns a stored bitmap upright according to its EXIF-style orientation (1 to 8).
#pragma once

#include "platform/image_loader.h"

namespace mirl {

// The picture as it is meant to be seen: orientation 6 turns it a quarter clockwise, 8 a
// quarter counter-clockwise, 3 half a turn, and 2, 4, 5, 7 are the mirrored forms. An
// orientation outside 1 to 8 counts as 1.
Bitmap uprightBitmap(const Bitmap& stored, int orientation);

}  // namespace mirl
