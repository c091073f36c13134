// The BMP decoder: files Pillow wrote, compared pixel for pixel with the same picture as a PNG,
// and a table of small files built here for the layouts Pillow does not write (masks, alpha,
// RLE, OS/2, top-down), and the files it refuses.
#include "platform/linux/vision/bmp_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/vision/vips_image_loader.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as BMP stores its numbers; bits above the lower 16 are dropped.
void le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A negative height is passed converted to unsigned, so -2 is written as FE FF FF FF.
void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

// A BMP file of the given header size (12 for OS/2 1.x, 40 and up for Windows), with masks
// after a 40-byte header or inside a longer one, a palette and the pixel bytes as given.
struct BmpParts {
  std::uint32_t headerBytes = 40;
  std::int32_t width = 0;
  // Negative for rows stored top to bottom.
  std::int32_t height = 0;
  int bits = 24;
  // As used here: 0 plain, 1 RLE8, 2 RLE4, 3 colour masks, 4 embedded JPEG.
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;
  Bytes palette;  // 4 bytes (3 for OS/2 1.x) per entry, blue first
  // 0 stands for the full palette of the bit depth.
  std::uint32_t coloursUsed = 0;
  Bytes pixels;

  BmpParts(std::int32_t w, std::int32_t h, int depth) : width(w), height(h), bits(depth) {}
  // The setters leave the object alone and return a changed copy, so calls can be chained and one
  // base can serve several variants.
  BmpParts header(std::uint32_t bytes) const { return changed([&](BmpParts& p) { p.headerBytes = bytes; }); }
  BmpParts compressed(std::uint32_t kind) const { return changed([&](BmpParts& p) { p.compression = kind; }); }
  BmpParts withMasks(std::vector<std::uint32_t> m) const { return changed([&](BmpParts& p) { p.masks = m; }); }
  BmpParts withPalette(Bytes entries, std::uint32_t used = 0) const {
    return changed([&](BmpParts& p) { p.palette = entries; p.coloursUsed = used; });
  }
  BmpParts withPixels(Bytes bytes) const { return changed([&](BmpParts& p) { p.pixels = bytes; }); }

  template <typename Change>
  BmpParts changed(Change change) const {
    BmpParts copy = *this;
    change(copy);
    return copy;
  }
};

// Lays out the 14-byte file header, the picture header with its masks, the palette and the pixels.
// `headerBytes` is the size declared, which can differ from the bytes written.
Bytes bmpFile(const BmpParts& parts) {
  Bytes header;
  le32(header, parts.headerBytes);
  // This short header has 16-bit dimensions and no fields for compression, masks or palette size.
  if (parts.headerBytes == 12) {
    le16(header, static_cast<std::uint32_t>(parts.width));
    le16(header, static_cast<std::uint32_t>(parts.height));
    le16(header, 1);
    le16(header, static_cast<std::uint32_t>(parts.bits));
  } else {
    le32(header, static_cast<std::uint32_t>(parts.width));
    le32(header, static_cast<std::uint32_t>(parts.height));
    le16(header, 1);
    le16(header, static_cast<std::uint32_t>(parts.bits));
    le32(header, parts.compression);
    le32(header, static_cast<std::uint32_t>(parts.pixels.size()));
    le32(header, 2835);
    le32(header, 2835);
    le32(header, parts.coloursUsed);
    le32(header, 0);
    for (std::uint32_t mask : parts.masks) le32(header, mask);
    // Pads longer headers and cuts nothing off. Three masks after a 40-byte header make 52 bytes
    // while 40 stays declared; four masks in a 108-byte one end at 56, and zeros fill the rest.
    header.resize(std::max<std::size_t>(header.size(), parts.headerBytes), 0);
  }
  Bytes file = {'B', 'M'};
  // A 2 × 2 picture at 24 bits has its pixels at 14 + 40 = 54 and, with 16 pixel bytes, a file
  // size of 70.
  const std::size_t offset = 14 + header.size() + parts.palette.size();
  le32(file, static_cast<std::uint32_t>(offset + parts.pixels.size()));
  le32(file, 0);
  le32(file, static_cast<std::uint32_t>(offset));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), parts.palette.begin(), parts.palette.end());
  file.insert(file.end(), parts.pixels.begin(), parts.pixels.end());
  return file;
}

constexpr std::uint8_t W = 255;

// Blue, green, red and a spare byte: black, white, red, green.
const Bytes kPalette = {0, 0, 0, 0, W, W, W, 0, 0, 0, W, 0, 0, W, 0, 0};

struct Case {
  const char* name;
  BmpParts parts;
  // Red first, whereas the pixel and palette bytes in `parts` are blue first: 0, 0, W in the file
  // is W, 0, 0 here.
  std::vector<std::uint8_t> rgb;  // expected, rows top to bottom
};

// Rows are padded to 4 bytes: two 24-bit pixels take 6 and fill 8. Palette indices start at the
// high bits, so 0x23 is red, then green. Masked channels are scaled to 255 with rounding: 0x8410
// in 5-6-5 holds 16, 32 and 16, which become 132, 130 and 132. Black with alpha 0x80 over white
// leaves 255 - 128 = 127. The 12-byte header has no palette count, so the two entries show just in
// the pixel offset.
std::vector<Case> decodedCases() {
  // The RLE8 bytes, from the bottom row: 3, 2 draws three reds; 0, 0 ends the line; 0, 2, 1, 1
  // moves one right and one up, to the top row; 0, 3 announces the literals 3, 2, 0, followed by a
  // padding byte; 0, 1 ends the picture. In RLE4, 2, 0x23 alternates red and green, and the three
  // literals 1, 0, 2 take two bytes, the last nibble unused.
  return {
      {"24-bit, bottom-up, rows padded",
       BmpParts(2, 2, 24).withPixels({0, 0, W, 0, W, 0, 0, 0, /**/ W, 0, 0, W, W, W, 0, 0}),
       {0, 0, W, W, W, W, /**/ W, 0, 0, 0, W, 0}},
      {"24-bit, top-down",
       BmpParts(2, -2, 24).withPixels({0, 0, W, 0, W, 0, 0, 0, /**/ W, 0, 0, W, W, W, 0, 0}),
       {W, 0, 0, 0, W, 0, /**/ 0, 0, W, W, W, W}},
      {"1-bit palette",
       BmpParts(3, 1, 1).withPalette({0, 0, 0, 0, W, W, W, 0}).withPixels({0b10100000, 0, 0, 0}),
       {W, W, W, 0, 0, 0, W, W, W}},
      {"2-bit palette",
       BmpParts(4, 1, 2).withPalette(kPalette).withPixels({0b00011011, 0, 0, 0}),
       {0, 0, 0, W, W, W, W, 0, 0, 0, W, 0}},
      {"4-bit palette, an index past the palette is black",
       BmpParts(3, 1, 4).withPalette(kPalette, 4).withPixels({0x23, 0x90, 0, 0}),
       {W, 0, 0, 0, W, 0, 0, 0, 0}},
      {"16-bit, 5-5-5 without masks",
       BmpParts(2, 1, 16).withPixels({0x00, 0x7C, 0x1F, 0x00}),
       {W, 0, 0, 0, 0, W}},
      {"16-bit, 5-6-5 masks after the header",
       BmpParts(2, 1, 16).compressed(3).withMasks({0xF800, 0x07E0, 0x001F}).withPixels({0xE0, 0x07, 0x10, 0x84}),
       {0, W, 0, 132, 130, 132}},
      {"32-bit without masks ignores the spare byte",
       BmpParts(2, 1, 32).withPixels({1, 2, 3, 0, 4, 5, 6, 0x7F}),
       {3, 2, 1, 6, 5, 4}},
      {"32-bit with an alpha mask in a version 4 header, composed onto white",
       BmpParts(2, 1, 32).header(108).compressed(3).withMasks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}).withPixels({0, 0, 0, 0x80, 0, 0, W, W}),
       {127, 127, 127, W, 0, 0}},
      {"32-bit with an alpha mask that no pixel uses is opaque",
       BmpParts(2, 1, 32).header(124).compressed(3).withMasks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}).withPixels({0, 0, 0, 0, 0, 0, W, 0}),
       {0, 0, 0, W, 0, 0}},
      {"RLE8: a run, end of line, a jump, literals, end of picture; the rest stays white",
       BmpParts(4, 3, 8).compressed(1).withPalette(kPalette, 4).withPixels({3, 2, 0, 0, 0, 2, 1, 1, 0, 3, 3, 2, 0, 0, 0, 1}),
       {W, W, W, 0, W, 0, W, 0, 0, 0, 0, 0, /**/ W, W, W, W, W, W, W, W, W, W, W, W,
        /**/ W, 0, 0, W, 0, 0, W, 0, 0, W, W, W}},
      {"RLE4: alternating nibbles and an odd literal run",
       BmpParts(5, 1, 4).compressed(2).withPalette(kPalette, 4).withPixels({2, 0x23, 0, 3, 0x10, 0x20, 0, 1}),
       {W, 0, 0, 0, W, 0, W, W, W, 0, 0, 0, W, 0, 0}},
      {"OS/2 1.x header with three-byte palette entries, fewer than 256",
       BmpParts(2, 1, 8).header(12).withPalette({0, 0, W, W, 0, 0}).withPixels({1, 0, 0, 0}),
       {0, 0, W, W, 0, 0}},
  };
}

TEST(BmpReader, DecodesEachLayout) {
  for (const Case& c : decodedCases()) {
    const Bytes file = bmpFile(c.parts);
    const std::optional<Bitmap> bitmap = decodeBmp(file);
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(bitmap) << c.name;
    EXPECT_EQ(bitmap->width, c.parts.width) << c.name;
    EXPECT_EQ(bitmap->height, std::abs(c.parts.height)) << c.name;
    EXPECT_EQ(bitmap->channels, 3) << c.name;
    EXPECT_EQ(bitmap->pixels, c.rgb) << c.name;
    // The size must be found without the whole picture. The minimum is needed because first() may
    // not exceed the span, and the OS/2 file has just 36 bytes.
    const std::optional<ImageSize> size = bmpSize(std::span(file).first(std::min<std::size_t>(file.size(), 70)));
    ASSERT_TRUE(size) << c.name;
    EXPECT_EQ(size->width, bitmap->width) << c.name;
  }
}

TEST(BmpReader, RefusesWhatItCannotRead) {
  // A readable picture of two 8-byte rows, from which each refused BMP below is derived.
  const BmpParts good = BmpParts(2, 2, 24).withPixels(Bytes(16, 0));
  auto with = [&good](auto change) { return bmpFile(good.changed(change)); };
  Bytes cutShort = bmpFile(good);
  // Leaves 7 of the 16 pixel bytes, less than one row.
  cutShort.resize(cutShort.size() - 9);
  // Some changes matter just in combination: compression 3 means masks in a Windows header but
  // Huffman in the 64-byte OS/2 one at 1 bit. For the header of 8 bytes, bmpFile still writes the
  // 40 bytes of fields, so the declared size is what is wrong.
  const std::pair<const char*, Bytes> refused[] = {
      {"pixels cut short", cutShort},
      {"embedded JPEG", with([](BmpParts& p) { p.compression = 4; })},
      {"7 bits per pixel", with([](BmpParts& p) { p.bits = 7; })},
      {"no width", with([](BmpParts& p) { p.width = 0; })},
      {"RLE8 stored top-down", with([](BmpParts& p) { p.bits = 8; p.compression = 1; p.height = -2; })},
      {"RLE8 at 24 bits", with([](BmpParts& p) { p.compression = 1; })},
      {"OS/2 2.x Huffman", with([](BmpParts& p) { p.headerBytes = 64; p.bits = 1; p.compression = 3; })},
      {"a header of 8 bytes", with([](BmpParts& p) { p.headerBytes = 8; })},
      {"not a BMP", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [name, file] : refused) EXPECT_FALSE(decodeBmp(file)) << name;
  // The unchanged file must decode, or the refusals above would prove nothing.
  EXPECT_TRUE(decodeBmp(bmpFile(good)));
}

TEST(BmpReader, ReadsWhatPillowWritesAsItsPngReadsBack) {
  const VipsImageLoader loader;
  // The fixtures are named after Pillow's modes: two-level, grey, palette and colour.
  for (const char* mode : {"1", "L", "P", "RGB"}) {
    const std::string name = std::string("bmp_variants/") + mode;
    const std::optional<DecodedImage> bmp = loader.loadFile(test::visionFixture(name + ".bmp"));
    const std::optional<DecodedImage> png = loader.loadFile(test::visionFixture(name + ".png"));
    ASSERT_TRUE(bmp && png) << mode;
    // At a width of 37 the rows need padding in each of these modes: 5 bytes fill 8, 37 fill 40
    // and 111 fill 112.
    ASSERT_EQ(bmp->bitmap.width, 37) << mode;
    ASSERT_EQ(bmp->bitmap.height, 21) << mode;
    Bitmap reference = png->bitmap;
    // The BMP side has three channels even for grey, so a grey 7 in the PNG has to become 7, 7, 7
    // before the pixels can be compared.
    if (reference.channels == 1) {  // a grey PNG: the same grey in each channel
      Bitmap rgb{reference.width, reference.height, 3, {}};
      for (std::uint8_t grey : reference.pixels) rgb.pixels.insert(rgb.pixels.end(), 3, grey);
      reference = rgb;
    }
    EXPECT_EQ(bmp->bitmap.pixels, reference.pixels) << mode;
  }
}

}  // namespace
}  // namespace mirl
