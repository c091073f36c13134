// The text recognition method vision.ocr: images, PDF pages and inline sticker images.
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"
#include "platform/image_loader.h"
#include "platform/platform.h"
#include "platform/text_recognizer.h"

namespace mirl {

// Reads `sticker`, or `path` and `page`, and `languages`; answers the recognised lines.
Json recognizeText(const Params& params, const ImageLoader& loader,
                   const TextRecognizer& recognizer);

void registerTextRecognition(Router& router, Platform& platform);

}  // namespace mirl
