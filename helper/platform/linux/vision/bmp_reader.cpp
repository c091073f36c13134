#include "platform/linux/vision/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <vector>

namespace mirl {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kCoreHeaderBytes = 12;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6,
};

struct Masks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::uint32_t alpha = 0;
};

// What the headers say about where the pixels are and how they are stored.
struct Layout {
  int width = 0;
  int rows = 0;
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = kRgb;
  std::size_t pixelOffset = 0;
  std::size_t paletteOffset = 0;
  std::size_t paletteEntries = 0;
  std::size_t paletteEntryBytes = 4;
  Masks masks;
};

using Rgb = std::array<std::uint8_t, 3>;

std::uint32_t u16At(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8;
}

std::uint32_t u32At(std::span<const std::uint8_t> data, std::size_t at) {
  return u16At(data, at) | u16At(data, at + 2) << 16;
}

bool validDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Compression and depth must agree; RLE files are always stored bottom-up.
bool validCompression(const Layout& layout) {
  switch (layout.compression) {
    case kRgb: return true;
    case kRle8: return layout.bitsPerPixel == 8 && !layout.topDown;
    case kRle4: return layout.bitsPerPixel == 4 && !layout.topDown;
    case kBitFields:
    case kAlphaBitFields: return layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32;
    default: return false;
  }
}

// Without masks of their own, 16-bit pixels are 5-5-5 and 32-bit ones 8-8-8 with the top byte
// unused.
Masks defaultMasks(int bits) {
  if (bits == 16) return {0x7C00, 0x03E0, 0x001F, 0};
  return {0xFF0000, 0x00FF00, 0x0000FF, 0};
}

// Bit-field masks sit inside headers of 52 bytes and more, or right after a 40-byte header.
// Returns the bytes they take after the header.
std::size_t readMasks(std::span<const std::uint8_t> data, std::uint32_t headerBytes, Layout& layout) {
  layout.masks = defaultMasks(layout.bitsPerPixel);
  if (layout.compression != kBitFields && layout.compression != kAlphaBitFields) return 0;
  const std::size_t at = kFileHeaderBytes + kInfoHeaderBytes;
  const bool inHeader = headerBytes >= 52;
  const bool withAlpha = inHeader ? headerBytes >= 56 : layout.compression == kAlphaBitFields;
  const std::size_t bytes = withAlpha ? 16 : 12;
  if (data.size() < at + bytes) return 0;
  layout.masks = {u32At(data, at), u32At(data, at + 4), u32At(data, at + 8),
                  withAlpha ? u32At(data, at + 12) : 0};
  return inHeader ? 0 : bytes;
}

bool readCoreHeader(std::span<const std::uint8_t> data, Layout& layout) {
  if (data.size() < kFileHeaderBytes + kCoreHeaderBytes) return false;
  layout.width = static_cast<int>(u16At(data, 18));
  layout.rows = static_cast<int>(u16At(data, 20));
  layout.bitsPerPixel = static_cast<int>(u16At(data, 24));
  layout.paletteEntryBytes = 3;
  layout.masks = defaultMasks(layout.bitsPerPixel);
  return true;
}

// The 40-byte Windows header and its longer versions (52 to 124 bytes), and the OS/2 2.x
// headers of 16 to 64 bytes, which share its first fields.
bool readInfoHeader(std::span<const std::uint8_t> data, std::uint32_t headerBytes, Layout& layout,
                    std::size_t& masksAfterHeader, std::uint32_t& coloursUsed) {
  if (headerBytes < 16 || data.size() < kFileHeaderBytes + 16) return false;
  const auto width = static_cast<std::int32_t>(u32At(data, 18));
  const auto height = static_cast<std::int32_t>(u32At(data, 22));
  if (height == INT32_MIN) return false;
  layout.width = width;
  layout.rows = height < 0 ? -height : height;
  layout.topDown = height < 0;
  layout.bitsPerPixel = static_cast<int>(u16At(data, 28));
  const bool longEnough = headerBytes >= 20 && data.size() >= kFileHeaderBytes + 20;
  layout.compression = longEnough ? u32At(data, 30) : kRgb;
  // OS/2 numbers its compressions differently: 3 is Huffman and 4 is RLE24, neither read here.
  const bool os2 = headerBytes == 16 || headerBytes == 64;
  if (os2 && layout.compression >= kBitFields) return false;
  coloursUsed = headerBytes >= 36 && data.size() >= kFileHeaderBytes + 36 ? u32At(data, 46) : 0;
  masksAfterHeader = readMasks(data, headerBytes, layout);
  return true;
}

std::optional<Layout> readLayout(std::span<const std::uint8_t> data) {
  if (!looksLikeBmp(data) || data.size() < kFileHeaderBytes + 4) return std::nullopt;
  Layout layout;
  layout.pixelOffset = u32At(data, 10);
  const std::uint32_t headerBytes = u32At(data, 14);
  std::size_t masksAfterHeader = 0;
  std::uint32_t coloursUsed = 0;
  const bool read = headerBytes == kCoreHeaderBytes
                        ? readCoreHeader(data, layout)
                        : readInfoHeader(data, headerBytes, layout, masksAfterHeader, coloursUsed);
  if (!read || layout.width <= 0 || layout.rows <= 0 || !validDepth(layout.bitsPerPixel) ||
      !validCompression(layout)) {
    return std::nullopt;
  }
  if (layout.bitsPerPixel <= 8) {
    const std::size_t most = std::size_t{1} << layout.bitsPerPixel;
    layout.paletteEntries = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
  }
  layout.paletteOffset = kFileHeaderBytes + headerBytes + masksAfterHeader;
  // Some writers store fewer entries than the depth allows without saying so: the palette ends
  // where the pixels begin.
  if (layout.pixelOffset >= layout.paletteOffset) {
    layout.paletteEntries = std::min(layout.paletteEntries,
                                     (layout.pixelOffset - layout.paletteOffset) / layout.paletteEntryBytes);
  }
  return layout;
}

// Palette entries are stored blue, green, red (and a fourth byte unused). Indexes past the
// palette read as black.
std::optional<std::vector<Rgb>> readPalette(std::span<const std::uint8_t> data, const Layout& layout) {
  std::vector<Rgb> palette(layout.bitsPerPixel <= 8 ? std::size_t{1} << layout.bitsPerPixel : 0, Rgb{0, 0, 0});
  const std::size_t bytes = layout.paletteEntries * layout.paletteEntryBytes;
  if (layout.paletteOffset > data.size() || data.size() - layout.paletteOffset < bytes) return std::nullopt;
  for (std::size_t i = 0; i < layout.paletteEntries; ++i) {
    const std::size_t at = layout.paletteOffset + i * layout.paletteEntryBytes;
    palette[i] = {data[at + 2], data[at + 1], data[at]};
  }
  return palette;
}

// One channel of a bit-field mask, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::bit_width(mask >> shift);
  }

  std::uint8_t sample(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
    const std::uint32_t most = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + most / 2) / most);
  }
};

// Pixels written into the bitmap, with an alpha plane kept beside them while masks give one.
class PixelSink {
 public:
  PixelSink(const Layout& layout, std::uint8_t background)
      : layout_(layout), red_(layout.masks.red), green_(layout.masks.green), blue_(layout.masks.blue),
        alpha_(layout.masks.alpha) {
    bitmap_.width = layout.width;
    bitmap_.height = layout.rows;
    bitmap_.channels = 3;
    bitmap_.pixels.assign(pixelCount() * 3, background);
    if (alpha_.bits > 0) alphaPlane_.assign(pixelCount(), 0);
  }

  // `fileRow` counts rows as they are stored: from the bottom unless the file is top-down.
  void put(int x, int fileRow, const Rgb& colour) {
    if (x < 0 || x >= layout_.width || fileRow < 0 || fileRow >= layout_.rows) return;
    const std::size_t at = offsetOf(x, fileRow);
    std::copy(colour.begin(), colour.end(), bitmap_.pixels.begin() + static_cast<std::ptrdiff_t>(at * 3));
  }

  void putMasked(int x, int fileRow, std::uint32_t pixel) {
    put(x, fileRow, {red_.sample(pixel), green_.sample(pixel), blue_.sample(pixel)});
    if (!alphaPlane_.empty()) alphaPlane_[offsetOf(x, fileRow)] = alpha_.sample(pixel);
  }

  // Alpha is composed onto white, unless every pixel has none: writers that declare an alpha
  // mask and leave it all zero mean an opaque picture.
  Bitmap finish() && {
    const bool used = std::any_of(alphaPlane_.begin(), alphaPlane_.end(), [](std::uint8_t a) { return a != 0; });
    if (used) {
      for (std::size_t i = 0; i < alphaPlane_.size(); ++i) {
        const unsigned a = alphaPlane_[i];
        for (std::size_t c = 0; c < 3; ++c) {
          std::uint8_t& value = bitmap_.pixels[i * 3 + c];
          value = static_cast<std::uint8_t>((value * a + 255 * (255 - a) + 127) / 255);
        }
      }
    }
    return std::move(bitmap_);
  }

 private:
  std::size_t pixelCount() const {
    return static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.rows);
  }
  std::size_t offsetOf(int x, int fileRow) const {
    const int y = layout_.topDown ? fileRow : layout_.rows - 1 - fileRow;
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(layout_.width) + static_cast<std::size_t>(x);
  }

  const Layout& layout_;
  Channel red_, green_, blue_, alpha_;
  Bitmap bitmap_;
  std::vector<std::uint8_t> alphaPlane_;
};

std::uint32_t paletteIndex(std::span<const std::uint8_t> row, int x, int bits) {
  const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
  const unsigned shift = 8 - static_cast<unsigned>(bits) - static_cast<unsigned>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void decodeRow(std::span<const std::uint8_t> row, int fileRow, const Layout& layout,
               const std::vector<Rgb>& palette, PixelSink& sink) {
  for (int x = 0; x < layout.width; ++x) {
    const auto at = static_cast<std::size_t>(x);
    switch (layout.bitsPerPixel) {
      case 16: sink.putMasked(x, fileRow, u16At(row, at * 2)); break;
      case 24: sink.put(x, fileRow, {row[at * 3 + 2], row[at * 3 + 1], row[at * 3]}); break;
      case 32: sink.putMasked(x, fileRow, u32At(row, at * 4)); break;
      default: sink.put(x, fileRow, palette[paletteIndex(row, x, layout.bitsPerPixel)]); break;
    }
  }
}

// Rows are padded to four bytes; the last row may lack its padding.
bool decodeUncompressed(std::span<const std::uint8_t> data, const Layout& layout,
                        const std::vector<Rgb>& palette, PixelSink& sink) {
  const std::uint64_t rowBits = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.bitsPerPixel);
  const std::uint64_t rowBytes = (rowBits + 7) / 8;
  const std::uint64_t stride = (rowBits + 31) / 32 * 4;
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(layout.rows - 1) + rowBytes;
  if (layout.pixelOffset > data.size() || data.size() - layout.pixelOffset < needed) return false;
  for (int fileRow = 0; fileRow < layout.rows; ++fileRow) {
    const std::size_t at = layout.pixelOffset + static_cast<std::size_t>(stride) * static_cast<std::size_t>(fileRow);
    decodeRow(data.subspan(at, static_cast<std::size_t>(rowBytes)), fileRow, layout, palette, sink);
  }
  return true;
}

// RLE4 and RLE8: pairs of a count and a value, or an escape (end of line, end of picture, a jump,
// or a run of literal indexes padded to two bytes). Pixels the runs never reach stay white, as
// transparent ones composed onto white would. Data cut short keeps what was read.
void decodeRunLengths(std::span<const std::uint8_t> data, const Layout& layout,
                      const std::vector<Rgb>& palette, PixelSink& sink) {
  const bool fourBits = layout.compression == kRle4;
  const auto indexOf = [fourBits](std::uint8_t packed, int i) -> std::uint8_t {
    if (!fourBits) return packed;
    return (i % 2 == 0) ? static_cast<std::uint8_t>(packed >> 4) : static_cast<std::uint8_t>(packed & 0x0F);
  };
  int x = 0;
  int row = 0;
  std::size_t at = layout.pixelOffset;
  while (at + 1 < data.size() && row < layout.rows) {
    const std::uint8_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < layout.width; ++i) sink.put(x++, row, palette[indexOf(value, i)]);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (at + 1 >= data.size()) return;
      x = std::min(x + data[at], layout.width);
      row += data[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = fourBits ? (value + 1u) / 2u : value;
      for (int i = 0; i < value && x < layout.width; ++i) {
        const std::size_t byte = at + (fourBits ? static_cast<std::size_t>(i) / 2 : static_cast<std::size_t>(i));
        if (byte >= data.size()) return;
        const std::uint8_t index = fourBits ? indexOf(data[byte], i) : data[byte];
        sink.put(x++, row, palette[index]);
      }
      at += bytes + (bytes & 1u);
    }
  }
}

}  // namespace

bool looksLikeBmp(std::span<const std::uint8_t> head) {
  return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

std::optional<ImageSize> bmpSize(std::span<const std::uint8_t> head) {
  const std::optional<Layout> layout = readLayout(head);
  if (!layout) return std::nullopt;
  return ImageSize{layout->width, layout->rows};
}

std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> data) {
  const std::optional<Layout> layout = readLayout(data);
  // Callers hold pictures to the budget before decoding; this keeps a decode alone to it too.
  if (!layout || std::int64_t{layout->width} * layout->rows > largestPicturePixels) return std::nullopt;
  const std::optional<std::vector<Rgb>> palette = readPalette(data, *layout);
  if (!palette) return std::nullopt;
  const bool runLengths = layout->compression == kRle8 || layout->compression == kRle4;
  PixelSink sink(*layout, runLengths ? 255 : 0);
  if (runLengths) {
    if (layout->pixelOffset >= data.size()) return std::nullopt;
    decodeRunLengths(data, *layout, *palette, sink);
  } else if (!decodeUncompressed(data, *layout, *palette, sink)) {
    return std::nullopt;
  }
  return std::move(sink).finish();
}

}  // namespace mirl
