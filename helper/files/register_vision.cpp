#include "files/register_vision.h"

#include "files/tags_volumes_methods.h"

namespace mirl {

void registerVision(Router& router, Platform& platform) {
  // Text recognition (vision.ocr) registers first, ahead of the tag and volume methods.
  registerTagsAndVolumes(router, platform);
}

}  // namespace mirl
