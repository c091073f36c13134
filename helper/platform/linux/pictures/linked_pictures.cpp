/*
 * Answers with the backends themselves, built anew on each call.
 */
#include "platform/linux/pictures/picture_services.h"

namespace mirl {

PictureServices pictureServices() { return pictureBackends(); }

}  // namespace mirl
