// The text recognition method vision.ocr: images, PDF pages and inline sticker images.
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"
#include "files/pixel_budget.h"
#include "platform/image_loader.h"
#include "platform/platform.h"
#include "platform/text_recognizer.h"

namespace mirl {

// Reads `sticker`, or `path` and `page`, and `languages`; answers the recognised lines. The
// picture is decoded and recognised only in a turn of `budget`, which every vision.ocr shares.
Json recognizeText(const Params& params, const ImageLoader& loader,
                   const TextRecognizer& recognizer, PixelBudget& budget);

void registerTextRecognition(Router& router, Platform& platform);

}  // namespace mirl
