// The picture services of the Linux platform: images, text recognition and file icons.
#pragma once

#include <memory>

#include "platform/icon_service.h"
#include "platform/image_loader.h"
#include "platform/text_recognizer.h"

namespace mirl {

// What libvips, poppler, Tesseract and GTK stand in for.
struct PictureServices {
  std::shared_ptr<ImageLoader> images;
  std::shared_ptr<TextRecognizer> text;
  std::shared_ptr<IconService> icons;
};

// The services linuxPlatform hands out. Two libraries define it: one with those libraries
// linked in (helper_platform_pictures_linked, for the tests), and one that loads them from a
// module of the program's own on first use (helper_platform_pictures_loaded, for the program),
// since loading them costs a start-up that needs no picture as much as a small listing does.
PictureServices pictureServices();

// The backends themselves, as both libraries make them.
PictureServices pictureBackends();

}  // namespace mirl
