/*
 * Builds the real backends: libvips for images, Tesseract with the default tessdata for text, and
 * GTK for file icons.
 */
#include "platform/linux/pictures/picture_services.h"

#include "platform/linux/system/gtk_icon_service.h"
#include "platform/linux/vision/tesseract_recognizer.h"
#include "platform/linux/vision/vips_image_loader.h"

namespace mirl {

PictureServices pictureBackends() {
  return {std::make_shared<VipsImageLoader>(), std::make_shared<TesseractRecognizer>(defaultTessdata()),
          std::make_shared<GtkIconService>()};
}

}  // namespace mirl
