// Turns a colour bitmap into the grey one Tesseract reads it as, in a third of the memory.
#pragma once

#include "platform/image_loader.h"

namespace mirl {

// Grey with Leptonica's luminance weights (0.3 red, 0.5 green, 0.2 blue, rounded): the same
// grey Tesseract's line recognizer makes from a colour picture. Converted in place; a grey
// bitmap is returned as it is.
Bitmap greyBitmap(Bitmap bitmap);

}  // namespace mirl
