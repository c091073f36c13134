// Turns an image file, a PDF page or an inline Base64 image into a bitmap ready for recognition.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/image_loader.h"

namespace mirl {

struct PreparedPicture {
  Bitmap bitmap;
  int orientation = 1;           // 1 to 8, as stored; 1 = upright
  std::optional<int> pageCount;  // only for a PDF
};

// Pixels per point and bitmap size for a PDF page: at most 4000 pixels on the longer side and
// never more than four times the page's point size.
struct RenderSize {
  double scale = 0;
  int width = 0;
  int height = 0;
};
RenderSize pdfRenderSize(const PageBox& box);

// An image file's first frame, or page `page` (1-based) of a PDF when the name ends in ".pdf" in
// any case. Throws HelperError with the message the assistant sees.
PreparedPicture loadImage(const ImageLoader& loader, const std::string& path, std::int64_t page);

// At most how many pixels preparing the picture decodes, judged from headers alone: a file's
// stated size, a PDF page's largest rendering, a sticker's largest size. 0 when the file is no
// picture at all (preparing it fails without decoding anything).
std::int64_t pixelsToDecode(const ImageLoader& loader, const std::optional<std::string>& sticker,
                            const std::string& path);

// A small image (at most 256 KiB, 512 × 512 pixels) sent as standard Base64; any orientation it
// states is ignored. Throws invalid_args "invalid sticker image".
PreparedPicture stickerImage(const ImageLoader& loader, const std::string& base64);

}  // namespace mirl
