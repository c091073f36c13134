// Image files and in-memory images through libvips, PDF documents through poppler.
#pragma once

#include "platform/image_loader.h"

namespace mirl {

// Reads JPEG, PNG, HEIC, TIFF, GIF, WebP, BMP (by a decoder of its own), JPEG 2000 and JPEG XL;
// other formats libvips could open (SVG, matrix text, CSV, FITS, raw dumps, ...) are refused, so
// a stray text file is never taken for a picture.
class VipsImageLoader : public ImageLoader {
 public:
  VipsImageLoader();  // starts libvips once per process; throws std::runtime_error if it cannot
  std::optional<DecodedImage> loadFile(const std::filesystem::path& path) const override;
  std::optional<ImageSize> probe(std::span<const std::uint8_t> data) const override;
  std::optional<Bitmap> decode(std::span<const std::uint8_t> data) const override;
  PdfOpening openPdf(const std::filesystem::path& path) const override;
  std::optional<ImageSize> probeFile(const std::filesystem::path& path) const override;
};

}  // namespace mirl
