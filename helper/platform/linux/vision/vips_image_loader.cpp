#include "platform/linux/vision/vips_image_loader.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/linux/vision/bmp_reader.h"
#include "platform/linux/vision/poppler_pdf.h"
#include "platform/linux/vision/vips_start.h"

namespace mirl {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using ImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;

struct AreaUnref {
  void operator()(VipsArrayDouble* array) const { vips_area_unref(VIPS_AREA(array)); }
};

// `found` is the loader's class name as libvips' format sniffing gives it
// ("VipsForeignLoadPngFile"); its operation nickname ("pngload") is what the lists hold.
bool allowedLoader(const char* found, std::string_view suffix) {
  if (!found) return false;
  const char* nickname = vips_nickname_find(g_type_from_name(found));
  if (!nickname) return false;
  std::string_view name(nickname);
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  for (std::string_view allowed : kPictureLoaders) {
    if (name == allowed) return true;
  }
  return false;
}

// The first bytes of a file: enough for every BMP header this program reads.
std::vector<std::uint8_t> fileHead(const std::filesystem::path& path) {
  std::vector<std::uint8_t> head(256);
  std::ifstream file(path, std::ios::binary);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(file ? head.size() : static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return head;
}

std::optional<std::vector<std::uint8_t>> wholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

bool isRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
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

void ensureWithinPixelBudget(ImageSize size) {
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

// The header of a picture file of an allowed format; pixels are decoded on first use.
ImagePtr openFile(const std::filesystem::path& path) {
  if (!isRegularFile(path)) return nullptr;
  if (!allowedLoader(vips_foreign_find_load(path.c_str()), "")) {
    vips_error_clear();
    return nullptr;
  }
  ImagePtr image(vips_image_new_from_file(path.c_str(), nullptr));
  if (!image) vips_error_clear();
  return image;
}

ImagePtr openBuffer(std::span<const std::uint8_t> data) {
  if (data.empty()) return nullptr;
  if (!allowedLoader(vips_foreign_find_load_buffer(data.data(), data.size()), "_buffer")) {
    vips_error_clear();
    return nullptr;
  }
  return ImagePtr(vips_image_new_from_buffer(data.data(), data.size(), "", nullptr));
}

// A BMP file: its size is checked from the header before the file is read whole. BMP stores no
// orientation.
std::optional<DecodedImage> loadBmpFile(const std::filesystem::path& path) {
  const std::optional<ImageSize> size = bmpSize(fileHead(path));
  if (!size) return std::nullopt;
  ensureWithinPixelBudget(*size);
  const std::optional<std::vector<std::uint8_t>> bytes = wholeFile(path);
  if (!bytes) return std::nullopt;
  std::optional<Bitmap> bitmap = decodeBmp(*bytes);
  if (!bitmap) return std::nullopt;
  return DecodedImage{std::move(*bitmap), 1};
}

}  // namespace

VipsImageLoader::VipsImageLoader() {
  if (!startVips()) throw std::runtime_error("libvips could not start: " + std::string(vips_error_buffer()));
}

std::optional<DecodedImage> VipsImageLoader::loadFile(const std::filesystem::path& path) const {
  if (isRegularFile(path) && looksLikeBmp(fileHead(path))) return loadBmpFile(path);
  ImagePtr image = openFile(path);
  if (!image) {
    vips_error_clear();
    return std::nullopt;
  }
  ensureWithinPixelBudget({vips_image_get_width(image.get()), vips_image_get_height(image.get())});
  const int orientation = orientationOf(image.get());
  std::optional<Bitmap> bitmap = toBitmap(std::move(image));
  if (!bitmap) {
    vips_error_clear();
    return std::nullopt;
  }
  return DecodedImage{std::move(*bitmap), orientation};
}

std::optional<ImageSize> VipsImageLoader::probe(std::span<const std::uint8_t> data) const {
  if (looksLikeBmp(data)) return bmpSize(data);
  // libvips reads only the header here; pixels are decoded on first use, which never comes.
  ImagePtr image = openBuffer(data);
  if (!image) return std::nullopt;
  return ImageSize{vips_image_get_width(image.get()), vips_image_get_height(image.get())};
}

std::optional<Bitmap> VipsImageLoader::decode(std::span<const std::uint8_t> data) const {
  if (looksLikeBmp(data)) return decodeBmp(data);
  ImagePtr image = openBuffer(data);
  if (!image) return std::nullopt;
  std::optional<Bitmap> bitmap = toBitmap(std::move(image));
  if (!bitmap) vips_error_clear();
  return bitmap;
}

std::optional<ImageSize> VipsImageLoader::probeFile(const std::filesystem::path& path) const {
  if (isRegularFile(path)) {
    const std::vector<std::uint8_t> head = fileHead(path);
    if (looksLikeBmp(head)) return bmpSize(head);
  }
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
