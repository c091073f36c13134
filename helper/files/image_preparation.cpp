/*
 * Three sources end in one PreparedPicture: a file with a .pdf extension goes through page
 * rendering, another file through the loader's own decoding, and Base64 text through a chain of
 * size checks. Refused input leaves as a HelperError. pixelsToDecode chooses its case by the same
 * extension test as loadImage, so the number it gives beforehand belongs to the path the loading
 * then takes.
 */
#include "files/image_preparation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "bridge/helper_error.h"
#include "files/sticker_base64.h"

namespace mirl {
namespace {

constexpr std::size_t kMaxStickerText = 349528;  // the Base64 length of 256 KiB
constexpr std::size_t kMaxStickerBytes = 262144;
constexpr int kMaxStickerSide = 512;
constexpr int kMaxRenderSide = 4000;

bool namesPdf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".pdf";
}

PreparedPicture loadPdfPage(const ImageLoader& loader, const std::string& path, std::int64_t page) {
  PdfOpening opening = loader.openPdf(path);
  if (opening.status == PdfOpening::Status::locked) {
    throw HelperError(code::executionFailed, path + " is a password-protected PDF");
  }
  if (opening.status != PdfOpening::Status::opened || !opening.document) {
    throw HelperError(code::executionFailed, "cannot open PDF " + path);
  }
  const PdfDocument& document = *opening.document;
  const int pages = document.pageCount();
  std::optional<PageBox> box;
  // The page is compared as a 64-bit number before it is narrowed, so 4294967297 is refused
  // instead of wrapping to page 1. A page in range without a crop box ends in the same error.
  if (page >= 1 && page <= pages) box = document.cropBox(static_cast<int>(page));
  if (!box) throw invalidArgs("page must be between 1 and " + std::to_string(pages));

  const RenderSize size = pdfRenderSize(*box);
  std::optional<Bitmap> bitmap;
  // A size of 0 skips rendering and leaves `bitmap` empty, so it is reported like a failed
  // rendering.
  if (size.width > 0 && size.height > 0) {
    bitmap = document.render(static_cast<int>(page), size.scale, size.width, size.height);
  }
  if (!bitmap) {
    throw HelperError(code::executionFailed,
                      "cannot render page " + std::to_string(page) + " of " + path);
  }
  // The page count being set is what later tells recognizeText that the picture came from a PDF.
  return {std::move(*bitmap), 1, pages};
}

// Megapixels to a tenth, rounded up, so that a picture just over the limit never reads as on it.
std::string megapixels(std::int64_t pixels) {
  // For example, 120,000,001 pixels give 1201 tenths and read as "120.1"; exactly 120,000,000 read
  // as "120".
  const std::int64_t tenths = (pixels + 99'999) / 100'000;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text;
}

HelperError tooLarge(const std::string& path, ImageSize size) {
  return invalidArgs(path + " is too large to read: " + std::to_string(size.width) + " × " +
                     std::to_string(size.height) + " pixels (" +
                     megapixels(std::int64_t{size.width} * size.height) + " megapixels), over the limit of " +
                     megapixels(largestPicturePixels) + " megapixels");
}

}  // namespace

RenderSize pdfRenderSize(const PageBox& box) {
  const double longest = std::max(box.width, box.height);
  // A 612 × 792 page could take a scale of 5.05, is held to 4 and becomes 2448 × 3168; a
  // 2000-point side gets 2 and fills 4000. The first case also keeps a zero length out of the
  // division.
  const double scale = longest <= 1 ? 4.0 : std::min(kMaxRenderSide / longest, 4.0);
  // Truncation, as a bitmap context would be sized; a degenerate box gives 0 and fails later.
  const auto pixels = [scale](double points) {
    // The range test comes before the cast because converting a NaN or an oversized double to int
    // is undefined; NaN fails both comparisons.
    const double value = scale * points;
    return value >= 1 && value < 1e9 ? static_cast<int>(value) : 0;
  };
  return {scale, pixels(box.width), pixels(box.height)};
}

PreparedPicture loadImage(const ImageLoader& loader, const std::string& path, std::int64_t page) {
  if (namesPdf(path)) return loadPdfPage(loader, path, page);
  std::optional<DecodedImage> image;
  try {
    image = loader.loadFile(path);
  } catch (const PictureTooLarge& refusal) {
    throw tooLarge(path, refusal.size);
  }
  if (!image) {
    throw invalidArgs(path +
                      " is not an image macOS can read (JPEG, PNG, HEIC, TIFF, GIF, WebP, BMP or PDF)");
  }
  // An orientation outside 1 to 8 is treated as upright instead of failing the picture.
  const int orientation = image->orientation >= 1 && image->orientation <= 8 ? image->orientation : 1;
  return {std::move(image->bitmap), orientation, std::nullopt};
}

std::int64_t pixelsToDecode(const ImageLoader& loader, const std::optional<std::string>& sticker,
                            const std::string& path) {
  // Widening the first factor makes the whole product 64-bit.
  if (sticker) return std::int64_t{kMaxStickerSide} * kMaxStickerSide;
  if (namesPdf(path)) return std::int64_t{kMaxRenderSide} * kMaxRenderSide;
  const std::optional<ImageSize> size = loader.probeFile(path);
  if (!size || size->width <= 0 || size->height <= 0) return 0;
  return std::int64_t{size->width} * size->height;
}

PreparedPicture stickerImage(const ImageLoader& loader, const std::string& base64) {
  const HelperError invalid = invalidArgs("invalid sticker image");
  // Checked first so that oversized text is never decoded. Text of exactly this length can still
  // hold 262146 bytes, two over the limit, hence the second check on the decoded size.
  if (base64.size() > kMaxStickerText) throw invalid;
  std::optional<std::vector<std::uint8_t>> data = decodeBase64(base64);
  if (!data || data->size() > kMaxStickerBytes) throw invalid;
  // The header is checked before any pixel is decoded, so a tiny file that claims a huge
  // picture costs nothing.
  std::optional<ImageSize> size = loader.probe(*data);
  const auto fits = [](int side) { return side >= 1 && side <= kMaxStickerSide; };
  if (!size || !fits(size->width) || !fits(size->height)) throw invalid;
  std::optional<Bitmap> bitmap = loader.decode(*data);
  // The limits were tested on the header's size, so a bitmap of another size is refused.
  if (!bitmap || bitmap->width != size->width || bitmap->height != size->height) throw invalid;
  return {std::move(*bitmap), 1, std::nullopt};
}

}  // namespace mirl
