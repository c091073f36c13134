// libFuzzer target: any bytes, taken as sticker Base64 text and as the image data itself, give
// a small picture or "invalid sticker image", never a crash or an oversized decode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/helper_error.h"
#include "files/image_preparation.h"
#include "platform/linux/vision/vips_image_loader.h"

namespace {

// Standard Base64 with padding, built here so that the fuzzer's raw bytes get past the text
// decoder. Empty input gives empty text.
std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < size; i += 3) {
    // Three bytes form a 24-bit group, cut into four 6-bit indexes. Absent bytes count as zero,
    // and their symbols are replaced by "=" below.
    std::uint32_t group = static_cast<std::uint32_t>(data[i]) << 16;
    if (i + 1 < size) group |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    text += kAlphabet[(group >> 18) & 63];
    text += kAlphabet[(group >> 12) & 63];
    text += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
    text += i + 2 < size ? kAlphabet[group & 63] : '=';
  }
  return text;
}

// HelperError is an accepted outcome. Any other exception leaves this function and ends the run as
// a finding.
void readSticker(const mirl::ImageLoader& loader, const std::string& text) {
  try {
    const mirl::PreparedPicture picture = mirl::stickerImage(loader, text);
    const auto& bitmap = picture.bitmap;
    // A picture that is returned must have both sides within 1 to 512 and exactly width × height ×
    // channels pixel bytes.
    if (bitmap.width < 1 || bitmap.width > 512 || bitmap.height < 1 || bitmap.height > 512 ||
        bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width * bitmap.height * bitmap.channels)) {
      // Aborts the process, which libFuzzer records as a crash together with the input.
      __builtin_trap();
    }
  } catch (const mirl::HelperError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the loader is built once and shared by all inputs of the run.
  static const mirl::VipsImageLoader loader;
  readSticker(loader, std::string(reinterpret_cast<const char*>(data), size));
  // The first call mostly tests the Base64 check, as random bytes are rarely valid text. This one
  // always passes valid Base64, so the bytes can reach the image code.
  readSticker(loader, base64(data, size));
  return 0;
}
