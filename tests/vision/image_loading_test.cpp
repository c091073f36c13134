// Loading pictures with the libvips and poppler backend: formats, orientation, PDF pages and
// their failures, stickers.
#include "files/image_preparation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vips/vips.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "bridge/helper_error.h"
#include "platform/linux/vision/vips_image_loader.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

using test::readFixture;
using test::visionFixture;

// A PNG of a header and the first bytes of its first row: it claims `width` x `height` pixels in
// a few bytes, and the rest reads as a truncated picture does.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The CRC-32 that PNG uses, worked out bit by bit. A decoder may reject a chunk with a wrong
  // checksum, and the test would then not get as far as the size.
  const auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    // Read as unsigned: a negative char would be sign-extended and disturb the upper 24 bits of
    // the sum.
    for (unsigned char b : bytes) {
      c ^= b;
      // `0u - (c & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
      // polynomial is applied just when a one is shifted out.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  // PNG stores numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  // The explicit length keeps the zero bytes, since a string made from the bare literal would end
  // before the first of them.
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  // A zlib stream of one stored block: four zero bytes (filter byte and the first pixel's start).
  const std::string idat("\x78\x01\x01\x04\x00\xfb\xff\x00\x00\x00\x00\x00\x04\x00\x01", 15);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", "");
}

// gtest builds a new fixture for each test, so a loader is shared by the calls within one test but
// not between tests.
struct ImageLoading : ::testing::Test {
  VipsImageLoader loader;

  // Takes the name of a fixture and lets errors through, so an unexpected refusal fails the test.
  // failure() below takes a full path instead, because some tests write their own files.
  PreparedPicture load(const std::string& name, std::int64_t page = 1) {
    return loadImage(loader, visionFixture(name).string(), page);
  }

  // Turns the error into one string, so that a test checks code and message together. Other
  // exception types are not caught and fail the test. A picture that loads gives "no error", which
  // matches none of the expected messages.
  std::string failure(const std::string& path, std::int64_t page = 1) {
    try {
      loadImage(loader, path, page);
    } catch (const HelperError& error) {
      return error.code + ": " + error.message;
    }
    return "no error";
  }

  std::string stickerFailure(const std::string& base64) {
    try {
      stickerImage(loader, base64);
    } catch (const HelperError& error) {
      return error.code + ": " + error.message;
    }
    return "no error";
  }
};

TEST(PdfRenderSize, FollowsTheScaleRule) {
  // The scale is 4000 divided by the longer side, but at most 4. For 2000 × 1000 that is 2. For
  // 3000 × 7 it is 1.333, and the height of 9.33 becomes 9. An empty box keeps the scale of 4 and
  // has no pixels.
  struct Case {
    PageBox box;
    double scale;
    int width;
    int height;
  };
  const Case cases[] = {
      {{0, 0, 595, 842}, 4, 2380, 3368},   // A4
      {{0, 0, 2000, 1000}, 2, 4000, 2000},
      {{0, 0, 1000, 1000}, 4, 4000, 4000},
      {{0, 0, 0.5, 1}, 4, 2, 4},           // a tiny page is still only enlarged four times
      {{0, 0, 3000, 7}, 4000.0 / 3000, 4000, 9},
      {{0, 0, 0, 0}, 4, 0, 0},
  };
  for (const Case& c : cases) {
    const RenderSize size = pdfRenderSize(c.box);
    // Allows for rounding in the last digits, as 4000 / 3000 has no exact double.
    EXPECT_DOUBLE_EQ(size.scale, c.scale) << c.box.width;
    EXPECT_EQ(size.width, c.width) << c.box.width;
    EXPECT_EQ(size.height, c.height) << c.box.width;
  }
}

TEST_F(ImageLoading, KeepsStoredPixelsAndReadsTheOrientation) {
  const PreparedPicture turned = load("turned.jpg");
  // The loader doesn't turn the pixels: it reports them as stored, wider than high, together with
  // the orientation that is still to be applied.
  EXPECT_EQ(turned.bitmap.width, 4000);
  EXPECT_EQ(turned.bitmap.height, 3000);
  EXPECT_EQ(turned.orientation, 6);
  // A page count is set for PDFs and left empty for pictures.
  EXPECT_FALSE(turned.pageCount);

  const PreparedPicture bmp = load("note.bmp");
  EXPECT_EQ(bmp.bitmap.width, 200);
  EXPECT_EQ(bmp.bitmap.height, 80);
  EXPECT_EQ(bmp.orientation, 1);
}

TEST_F(ImageLoading, ReadsEachPictureFormat) {
  for (const char* kind : {"png", "jpeg", "gif", "webp", "tiff", "bmp"}) {
    const PreparedPicture picture = load(std::string("sticker_seeds/tiny.") + kind);
    EXPECT_EQ(picture.bitmap.width, 24) << kind;
    EXPECT_EQ(picture.bitmap.height, 16) << kind;
    // The number of channels may differ between formats, but rows must be packed without padding:
    // with three channels that is 24 × 16 × 3 = 1152 bytes.
    EXPECT_EQ(picture.bitmap.pixels.size(),
              24u * 16u * static_cast<unsigned>(picture.bitmap.channels)) << kind;
  }
}

TEST_F(ImageLoading, TakesTheFirstFrameAndComposesAlphaOntoWhite) {
  const PreparedPicture gif = load("two_frames.gif");
  ASSERT_EQ(gif.bitmap.width, 64);
  // Exactly one frame's worth of pixels. Both frames stacked in one bitmap would be twice as many.
  EXPECT_EQ(gif.bitmap.pixels.size(), 64u * 64u * static_cast<unsigned>(gif.bitmap.channels));
  EXPECT_LT(gif.bitmap.pixels[0], 16) << "the first frame is black, the second white";

  const Bitmap clear = load("transparent.png").bitmap;
  // at() steps three bytes per pixel, so the channel count has to be settled before it is used.
  ASSERT_EQ(clear.channels, 3);
  // Returns the first channel of the pixel at x, y.
  const auto at = [&clear](int x, int y) { return clear.pixels[static_cast<std::size_t>((y * clear.width + x) * 3)]; };
  // The corner is transparent and takes the white background, while the pixel at 30, 20 is drawn
  // in black and must stay so.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(30, 20), 0);
}

TEST_F(ImageLoading, RendersPdfPagesByTheScaleRule) {
  const PreparedPicture a4 = load("a4.pdf");
  // An A4 page of 595 × 842 points at the largest scale of 4 gives 2380 × 3368.
  EXPECT_EQ(a4.bitmap.width, 2380);
  EXPECT_EQ(a4.bitmap.height, 3368);
  EXPECT_EQ(a4.bitmap.channels, 3);
  EXPECT_EQ(a4.bitmap.pixels.size(), 2380u * 3368u * 3u);
  EXPECT_EQ(a4.pageCount, 1);
  EXPECT_EQ(a4.bitmap.pixels[0], 255) << "drawn onto opaque white";

  const PreparedPicture wide = load("wide.pdf");
  EXPECT_EQ(wide.bitmap.width, 4000);
  EXPECT_EQ(wide.bitmap.height, 2000);

  // Pages are counted from 1, and pageCount is that of the whole document, whichever page is
  // drawn.
  const PreparedPicture third = load("three.pdf", 3);
  EXPECT_EQ(third.pageCount, 3);
  EXPECT_EQ(third.bitmap.width, 2400);
  EXPECT_EQ(third.bitmap.height, 600);

  // A page stored sideways with /Rotate 90 comes out the way a reader sees it.
  const PreparedPicture rotated = load("rotated.pdf");
  // The rotation is already part of the rendered pixels. The orientation is therefore 1, as any
  // other value would have the page turned a second time.
  EXPECT_EQ(rotated.bitmap.width, 2400);
  EXPECT_EQ(rotated.bitmap.height, 600);
  EXPECT_EQ(rotated.orientation, 1);
}

TEST_F(ImageLoading, APictureOverTheLimitIsRefusedAsTooLarge) {
  // A few bytes claiming that many pixels are not decoded into gigabytes, and the message says
  // why, where "not an image" would send the person looking for a damaged file.
  const std::string huge = (std::filesystem::temp_directory_path() / ("mirl-huge-" + std::to_string(::getpid()) + ".png")).string();
  // The second size is just over the limit: 12000 × 10001 is 120,012,000 pixels. The message says
  // 120.1, rounded up from 120.012, because rounding to the nearest tenth would claim that 120
  // megapixels is over the limit of 120.
  for (const auto& [width, height, expected] :
       {std::tuple{20000u, 20000u, " is too large to read: 20000 × 20000 pixels (400 megapixels), over the limit of 120 megapixels"},
        std::tuple{12000u, 10001u, " is too large to read: 12000 × 10001 pixels (120.1 megapixels), over the limit of 120 megapixels"}}) {
    { std::ofstream(huge, std::ios::binary) << pngHeaderOnly(width, height); }
    // The stream above is a temporary, so the file is flushed and closed before it is opened here.
    // Each size overwrites the same file.
    EXPECT_EQ(failure(huge), "invalid_args: " + huge + expected);
  }
  std::filesystem::remove(huge);
}

TEST_F(ImageLoading, ReportsEachKindOfFailure) {
  const std::string three = visionFixture("three.pdf").string();
  EXPECT_EQ(failure(three, 0), "invalid_args: page must be between 1 and 3");
  EXPECT_EQ(failure(three, 5), "invalid_args: page must be between 1 and 3");

  const std::string renamedPng = visionFixture("picture.PDF").string();
  EXPECT_EQ(failure(renamedPng), "execution_failed: cannot open PDF " + renamedPng);

  const std::string locked = visionFixture("locked.pdf").string();
  EXPECT_EQ(failure(locked), "execution_failed: " + locked + " is a password-protected PDF");

  const std::string suffix =
      " is not an image macOS can read (JPEG, PNG, HEIC, TIFF, GIF, WebP, BMP or PDF)";
  // SVG, PostScript and TGA are formats libvips could open (through its SVG loader, poppler or
  // ImageMagick), but no picture is read from them.
  for (const std::string name : {"notes.png", "missing.png", "sticker.b64", "", "drawing.svg", "page.ps",
                                 "picture.tga"}) {
    const std::string path = visionFixture(name).string();
    EXPECT_EQ(failure(path), "invalid_args: " + path + suffix) << name;
  }
  EXPECT_EQ(failure("missing.pdf"), "execution_failed: cannot open PDF missing.pdf");

  // A FIFO would block the open until someone writes to it.
  const std::string fifo = (std::filesystem::temp_directory_path() / ("mirl-fifo-" + std::to_string(::getpid()) + ".pdf")).string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(failure(fifo), "execution_failed: cannot open PDF " + fifo);
  std::filesystem::remove(fifo);
}

TEST_F(ImageLoading, ADamagedPdfCannotBeOpened) {
  // poppler opens each of these, rebuilding what it can, and finds no page.
  const std::string whole = readFixture("three.pdf");
  // A fragment that is no longer in the fixture is reported, as the copy would otherwise stay
  // undamaged. Both replacements below have the length of the original, so the byte offsets in the
  // PDF's cross-reference table stay right and the changed entry is the one fault.
  const auto replaced = [&whole](const std::string& from, const std::string& to) {
    std::string copy = whole;
    const std::size_t at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) copy.replace(at, from.size(), to);
    return copy;
  };
  const std::string damaged[] = {
      whole.substr(0, whole.size() / 2),                 // cut off half-way
      replaced("/Pages 11 0 R", "/Pagez 11 0 R"),        // the catalog lost its page tree
      replaced("/Count 3", "/Count 0"),                  // a page tree that counts nothing
      "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n",
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mirl-damaged-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < std::size(damaged); ++i) {
    const std::string path = (folder / ("damaged" + std::to_string(i) + ".pdf")).string();
    { std::ofstream(path, std::ios::binary) << damaged[i]; }
    // A document without pages must get the same message as an unreadable one, not a page range
    // that ends at 0.
    EXPECT_EQ(failure(path), "execution_failed: cannot open PDF " + path) << "case " << i;
  }
  std::filesystem::remove_all(folder);
}

TEST_F(ImageLoading, LoadersNobodyChoseAreBlockedForTheWholeProcess) {
  // Even called by name, past the format check of this loader, ImageMagick's loader does not run.
  VipsImage* image = nullptr;
  EXPECT_NE(vips_magickload(visionFixture("picture.tga").c_str(), &image, nullptr), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_NE(std::string(vips_error_buffer()).find("blocked"), std::string::npos) << vips_error_buffer();
  vips_error_clear();
}

TEST_F(ImageLoading, DecodesSmallStickersAndIgnoresTheirOrientation) {
  const PreparedPicture bmp = stickerImage(loader, readFixture("bmp_sticker.b64"));
  EXPECT_EQ(bmp.bitmap.width, 90);
  EXPECT_EQ(bmp.bitmap.height, 30);

  const PreparedPicture sticker = stickerImage(loader, readFixture("sticker.b64"));
  EXPECT_EQ(sticker.bitmap.width, 420);
  EXPECT_EQ(sticker.bitmap.height, 120);
  EXPECT_FALSE(sticker.pageCount);

  const PreparedPicture turned = stickerImage(loader, readFixture("turned_sticker.b64"));
  EXPECT_EQ(turned.orientation, 1);
  EXPECT_EQ(turned.bitmap.width, 100);
  EXPECT_EQ(turned.bitmap.height, 50);
}

TEST_F(ImageLoading, RefusesStickersThatAreTooLargeOrMalformed) {
  const std::string invalid = "invalid_args: invalid sticker image";
  EXPECT_EQ(stickerFailure(readFixture("wide_sticker.b64")), invalid);
  std::string broken = readFixture("sticker.b64");
  broken.insert(76, "\n");
  EXPECT_EQ(stickerFailure(broken), invalid);
  EXPECT_EQ(stickerFailure("bm90IGEgcGljdHVyZQ=="), invalid);  // "not a picture"

  // A BMP header claiming 100000 × 100000 pixels in 40 bytes is refused from its header alone.
  std::string huge(40, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  huge[14] = 40;  // the Windows header
  huge[28] = 24;  // bits per pixel
  huge[18] = static_cast<char>(0xA0);
  huge[19] = static_cast<char>(0x86);
  huge[20] = 0x01;
  huge[22] = static_cast<char>(0xA0);
  huge[23] = static_cast<char>(0x86);
  huge[24] = 0x01;
  EXPECT_EQ(loader.probe(std::span(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size()))
                ->width,
            100000);
}

}  // namespace
}  // namespace mirl
