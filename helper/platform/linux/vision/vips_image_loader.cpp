#include "platform/linux/vision/vips_image_loader.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/linux/vision/poppler_pdf.h"

namespace mirl {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using ImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;

struct AreaUnref {
  void operator()(VipsArrayDouble* array) const { vips_area_unref(VIPS_AREA(array)); }
};

// Loader names as libvips reports them, without the "_buffer" ending of the in-memory forms.
constexpr std::array<std::string_view, 8> kPictureLoaders = {
    "jpegload", "pngload", "heifload", "tiffload", "gifload", "webpload", "jp2kload", "jxlload"};
// libvips reads BMP only through ImageMagick, whose loader reads almost anything; it is used
// for data that starts as a BMP file does, and for nothing else.
constexpr std::string_view kMagickLoader = "magickload";

void discardLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool startVips() {
  if (VIPS_INIT("mirl-mac-helper") != 0) return false;
  // libvips reports damaged files ("Premature end of JPEG file") as GLib warnings on standard
  // error, which carries only this program's own diagnostics; what a decoder could not read is
  // answered through the request instead.
  g_log_set_handler("VIPS",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                    discardLogMessage, nullptr);
  // Every request reads its file afresh: no operation results are kept between requests.
  vips_cache_set_max(0);
  // One worker per pipeline. With several, the worker pool of this libvips release (8.14) can
  // abort the whole process when a damaged picture fails half-way through decoding (an
  // assertion, "vips_worker_allocate: assertion failed: (!pool->stop)", raced by a second
  // worker). Decoding is a small part of a recognition, and requests still run in parallel.
  vips_concurrency_set(1);
  return true;
}

bool looksLikeBmp(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

// `found` is the loader's class name as libvips' format sniffing gives it
// ("VipsForeignLoadPngFile"); its operation nickname ("pngload") is what the lists hold.
bool allowedLoader(const char* found, std::string_view suffix, bool bmp) {
  if (!found) return false;
  const char* nickname = vips_nickname_find(g_type_from_name(found));
  if (!nickname) return false;
  std::string_view name(nickname);
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  if (name == kMagickLoader) return bmp;
  for (std::string_view allowed : kPictureLoaders) {
    if (name == allowed) return true;
  }
  return false;
}

bool fileLooksLikeBmp(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  std::array<std::uint8_t, 2> head{};
  return file && std::fread(head.data(), 1, head.size(), file.get()) == head.size() &&
         looksLikeBmp(head);
}

// Applies one libvips operation that writes its result through an out-parameter.
template <typename Operation>
ImagePtr step(ImagePtr input, Operation operation) {
  if (!input) return nullptr;
  VipsImage* output = nullptr;
  if (operation(input.get(), &output) != 0) return nullptr;
  return ImagePtr(output);
}

// 8-bit sRGB or grey, any alpha composed onto white, then copied out of libvips.
std::optional<Bitmap> toBitmap(ImagePtr image) {
  const VipsInterpretation interpretation = vips_image_guess_interpretation(image.get());
  const bool grey =
      interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
  image = step(std::move(image), [grey](VipsImage* in, VipsImage** out) {
    return vips_colourspace(in, out, grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB,
                            nullptr);
  });
  if (image && vips_image_hasalpha(image.get())) {
    image = step(std::move(image), [](VipsImage* in, VipsImage** out) {
      std::unique_ptr<VipsArrayDouble, AreaUnref> white(vips_array_double_newv(1, 255.0));
      return vips_flatten(in, out, "background", white.get(), nullptr);
    });
  }
  image = step(std::move(image), [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); });
  if (!image) return std::nullopt;
  const int bands = vips_image_get_bands(image.get());
  const int wanted = bands >= 3 ? 3 : 1;
  if (bands != wanted) {
    image = step(std::move(image), [wanted](VipsImage* in, VipsImage** out) {
      return vips_extract_band(in, out, 0, "n", wanted, nullptr);
    });
    if (!image) return std::nullopt;
  }

  // The pixels are computed on this thread, without starting a worker pool of its own, a strip
  // of rows at a time: a region over the whole picture would hold a second copy of it.
  Bitmap bitmap;
  bitmap.width = vips_image_get_width(image.get());
  bitmap.height = vips_image_get_height(image.get());
  bitmap.channels = wanted;
  std::unique_ptr<VipsRegion, GObjectUnref> region(vips_region_new(image.get()));
  if (!region) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(wanted);
  bitmap.pixels.resize(row * static_cast<std::size_t>(bitmap.height));
  constexpr int stripRows = 64;
  for (int top = 0; top < bitmap.height; top += stripRows) {
    VipsRect strip{0, top, bitmap.width, std::min(stripRows, bitmap.height - top)};
    if (vips_region_prepare(region.get(), &strip) != 0) return std::nullopt;
    for (int y = top; y < top + strip.height; ++y) {
      std::memcpy(&bitmap.pixels[row * static_cast<std::size_t>(y)],
                  VIPS_REGION_ADDR(region.get(), 0, y), row);
    }
  }
  return bitmap;
}

void ensureWithinPixelBudget(VipsImage* image) {
  const ImageSize size{vips_image_get_width(image), vips_image_get_height(image)};
  if (std::int64_t{size.width} * size.height > largestPicturePixels) throw PictureTooLarge(size);
}

int orientationOf(VipsImage* image) {
  int orientation = 1;
  if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) != 0 &&
      vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1 &&
      orientation <= 8) {
    return orientation;
  }
  return 1;
}

// BMP sizes come from the file header itself (ImageMagick may decode to learn them): the
// width and height are little-endian 32-bit numbers at bytes 18 and 22, the height negative
// for top-down files.
std::optional<ImageSize> bmpHeaderSize(std::span<const std::uint8_t> data) {
  if (data.size() < 26) return std::nullopt;
  const auto int32At = [&data](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | data[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(value);
  };
  const std::int64_t width = int32At(18);
  const std::int64_t height = int32At(22);
  const std::int64_t magnitude = height < 0 ? -height : height;
  if (width <= 0 || magnitude == 0 || width > INT32_MAX || magnitude > INT32_MAX) return std::nullopt;
  return ImageSize{static_cast<int>(width), static_cast<int>(magnitude)};
}

// The header of a picture file of an allowed format; pixels are decoded on first use.
ImagePtr openFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  if (!allowedLoader(vips_foreign_find_load(path.c_str()), "", fileLooksLikeBmp(path))) {
    vips_error_clear();
    return nullptr;
  }
  ImagePtr image(vips_image_new_from_file(path.c_str(), nullptr));
  if (!image) vips_error_clear();
  return image;
}

ImagePtr openBuffer(std::span<const std::uint8_t> data) {
  if (data.empty()) return nullptr;
  if (!allowedLoader(vips_foreign_find_load_buffer(data.data(), data.size()), "_buffer",
                     looksLikeBmp(data))) {
    vips_error_clear();
    return nullptr;
  }
  return ImagePtr(vips_image_new_from_buffer(data.data(), data.size(), "", nullptr));
}

}  // namespace

VipsImageLoader::VipsImageLoader() {
  static const bool started = startVips();
  if (!started) throw std::runtime_error("libvips could not start: " + std::string(vips_error_buffer()));
}

std::optional<DecodedImage> VipsImageLoader::loadFile(const std::filesystem::path& path) const {
  ImagePtr image = openFile(path);
  if (!image) {
    vips_error_clear();
    return std::nullopt;
  }
  ensureWithinPixelBudget(image.get());
  const int orientation = orientationOf(image.get());
  std::optional<Bitmap> bitmap = toBitmap(std::move(image));
  if (!bitmap) {
    vips_error_clear();
    return std::nullopt;
  }
  return DecodedImage{std::move(*bitmap), orientation};
}

std::optional<ImageSize> VipsImageLoader::probe(std::span<const std::uint8_t> data) const {
  if (looksLikeBmp(data)) return bmpHeaderSize(data);
  // libvips reads only the header here; pixels are decoded on first use, which never comes.
  ImagePtr image = openBuffer(data);
  if (!image) return std::nullopt;
  return ImageSize{vips_image_get_width(image.get()), vips_image_get_height(image.get())};
}

std::optional<Bitmap> VipsImageLoader::decode(std::span<const std::uint8_t> data) const {
  ImagePtr image = openBuffer(data);
  if (!image) return std::nullopt;
  std::optional<Bitmap> bitmap = toBitmap(std::move(image));
  if (!bitmap) vips_error_clear();
  return bitmap;
}

std::optional<ImageSize> VipsImageLoader::probeFile(const std::filesystem::path& path) const {
  ImagePtr image = openFile(path);
  if (!image) return std::nullopt;
  return ImageSize{vips_image_get_width(image.get()), vips_image_get_height(image.get())};
}

PdfOpening VipsImageLoader::openPdf(const std::filesystem::path& path) const {
  // libvips' own PDF loader reports a locked document and a broken one alike; poppler's C++
  // interface tells them apart.
  return openPopplerPdf(path);
}

}  // namespace mirl
