// The module that holds the picture backends, loaded into the program on first use.
#pragma once

#include "platform/linux/pictures/picture_services.h"

namespace mirl {

// The module's file name; the program looks for it in its own folder, then in
// ../lib/mirl-mac-helper beside that folder (where it is installed).
inline constexpr const char* pictureModuleName = "mirl-mac-helper-pictures.so";

// The one symbol the module exports: fills in the backends, or throws what made them fail.
inline constexpr const char* pictureModuleEntryName = "mirl_picture_backends";
extern "C" {
using PictureModuleEntry = void (*)(PictureServices& made);
}

}  // namespace mirl
