// The entry point of the picture module (see picture_module.h).
#include "platform/linux/pictures/picture_module.h"

extern "C" __attribute__((visibility("default"))) void mirl_picture_backends(mirl::PictureServices& made) {
  made = mirl::pictureBackends();
}
