// Decodes pictures for text recognition: image files, PDF pages and small images held in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirl {

// Decoded pixels, 8 bits per channel, rows top to bottom without padding. Any alpha has been
// composed onto white already, so `channels` is 1 (grey) or 3 (RGB).
struct Bitmap {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;
};

// The first frame of an image and the orientation its metadata gives (1 to 8, 1 = upright; the
// pixels are as stored, not yet turned).
struct DecodedImage {
  Bitmap bitmap;
  int orientation = 1;
};

// A picture's size as its header states it, read without decoding a single pixel.
struct ImageSize {
  int width = 0;
  int height = 0;
};

// The header alone decides how much a picture costs to decode, and a file of a few bytes can
// claim 20000 × 20000 pixels (gigabytes, twice over, before recognition starts). Pictures
// above the largest phone cameras' 108 megapixels are not decoded.
constexpr std::int64_t largestPicturePixels = 120'000'000;

// Thrown by ImageLoader::loadFile, before a pixel is decoded, for a picture whose header claims
// more than largestPicturePixels.
struct PictureTooLarge : std::runtime_error {
  ImageSize size;
  explicit PictureTooLarge(ImageSize claimed)
      : std::runtime_error("the picture is " + std::to_string(claimed.width) + " x " +
                           std::to_string(claimed.height) + " pixels, more than the decoder is allowed"),
        size(claimed) {}
};

// A page's crop box in PDF points.
struct PageBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// An opened, unlocked PDF document. Pages are 1-based.
class PdfDocument {
 public:
  virtual ~PdfDocument() = default;
  virtual int pageCount() const = 0;
  // Absent when the page cannot be fetched.
  virtual std::optional<PageBox> cropBox(int page) const = 0;
  // Renders the crop box at `scale` pixels per point onto opaque white, into a bitmap of exactly
  // `width` × `height` pixels; absent when rendering fails.
  virtual std::optional<Bitmap> render(int page, double scale, int width, int height) const = 0;
};

struct PdfOpening {
  enum class Status { opened, unreadable, locked };
  Status status = Status::unreadable;
  std::unique_ptr<PdfDocument> document;  // set only when opened
};

class ImageLoader {
 public:
  virtual ~ImageLoader() = default;
  // The first frame of an image file; absent when the file is missing, is no image of a format
  // this loader reads, or cannot be decoded. Throws PictureTooLarge for a picture over the limit.
  virtual std::optional<DecodedImage> loadFile(const std::filesystem::path& path) const = 0;
  // The size stated by the header of an image held in memory; absent when it is no image.
  virtual std::optional<ImageSize> probe(std::span<const std::uint8_t> data) const = 0;
  // The first frame of an image held in memory, ignoring any orientation it states.
  virtual std::optional<Bitmap> decode(std::span<const std::uint8_t> data) const = 0;
  // Opens a PDF without trying any password.
  virtual PdfOpening openPdf(const std::filesystem::path& path) const = 0;
  // The size an image file's header states, read without decoding a pixel; absent when
  // loadFile would find no image there.
  virtual std::optional<ImageSize> probeFile(const std::filesystem::path& path) const = 0;
};

}  // namespace mirl
