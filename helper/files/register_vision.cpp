/*
 * Registers text recognition, then tags and volumes, by handing both arguments to each group's
 * function.
 */
#include "files/register_vision.h"

#include "files/tags_volumes_methods.h"
#include "files/text_recognition_methods.h"

namespace mirl {

void registerVision(Router& router, Platform& platform) {
  registerTextRecognition(router, platform);
  registerTagsAndVolumes(router, platform);
}

}  // namespace mirl
