#include "platform/linux/linux_platform.h"

#include "platform/linux/tesseract_recognizer.h"
#include "platform/linux/vips_image_loader.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  platform.imageLoader = std::make_shared<VipsImageLoader>();
  platform.textRecognizer = std::make_shared<TesseractRecognizer>(defaultTessdata());
  return platform;
}

}  // namespace mirl
