// What text recognition relies on of the picture loader and the recognizer, run against each
// backend, on the pictures tests/vision/make_fixtures.py draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <ostream>
#include <string>

#include "platform/image_loader.h"
#include "platform/linux/vision/tesseract_recognizer.h"
#include "platform/linux/vision/vips_image_loader.h"
#include "platform/text_recognizer.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

using test::readFixture;
using test::visionFixture;

// Views the text as bytes without copying it, so the string must outlive the span. A temporary
// made from a literal lasts until the end of the full call, which is enough for a loader that does
// not keep the span.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The rule for every bitmap here: grey or three channels, no alpha, and rows packed without
// padding. A 24 by 16 picture with three channels has exactly 1152 bytes. The cast comes first so
// that the whole product is computed as size_t and cannot overflow an int.
bool wellFormed(const Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.height > 0 && (bitmap.channels == 1 || bitmap.channels == 3) &&
         bitmap.pixels.size() == static_cast<std::size_t>(bitmap.width) * bitmap.height * bitmap.channels;
}

// ---- ImageLoader ----

struct LoaderBackend {
  std::string name;
  std::function<std::shared_ptr<ImageLoader>()> make;
};
// Test names show the backend by its name.
void PrintTo(const LoaderBackend& backend, std::ostream* out) { *out << backend.name; }

// Each test gets a loader of its own, so nothing one test opened can affect the next.
class ImageLoaderContract : public ::testing::TestWithParam<LoaderBackend> {
 protected:
  std::shared_ptr<ImageLoader> loader = GetParam().make();
};

TEST_P(ImageLoaderContract, AFileGivesItsStoredPixelsAndItsOrientation) {
  const auto blank = loader->loadFile(visionFixture("blank.png"));
  ASSERT_TRUE(blank);
  EXPECT_TRUE(wellFormed(blank->bitmap));
  EXPECT_EQ(blank->bitmap.width, 320);
  EXPECT_EQ(blank->bitmap.height, 200);
  EXPECT_EQ(blank->orientation, 1);

  const auto turned = loader->loadFile(visionFixture("turned.jpg"));
  ASSERT_TRUE(turned);
  // The size is that of the stored pixels. Orientation 6 asks for a quarter turn, so a loader that
  // applied it would give 3000 by 4000; it must only report the value and leave the turning to the
  // recognizer.
  EXPECT_EQ(turned->bitmap.width, 4000);
  EXPECT_EQ(turned->bitmap.height, 3000);
  EXPECT_EQ(turned->orientation, 6);
}

TEST_P(ImageLoaderContract, AlphaIsComposedOntoWhite) {
  const auto clear = loader->loadFile(visionFixture("transparent.png"));
  ASSERT_TRUE(clear);
  // This must hold before pixels are read: it rules out a fourth channel and ensures that the
  // index below stays within the data for points inside the picture.
  ASSERT_TRUE(wellFormed(clear->bitmap));
  const Bitmap& b = clear->bitmap;
  // Reads the first channel only, which is enough to tell black from white in both grey and colour
  // bitmaps.
  auto at = [&](int x, int y) { return b.pixels[(static_cast<std::size_t>(y) * b.width + x) * b.channels]; };
  // The corner is see-through, so it must come out white; dropping the alpha without composing
  // would leave whatever colour is stored beneath. The second point is opaque black and must stay
  // so.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(30, 20), 0);
}

TEST_P(ImageLoaderContract, WhatIsNoPictureIsRefused) {
  // The name's ending does not make a picture, and a missing file is refused in the same way, with
  // an empty result instead of an exception.
  EXPECT_FALSE(loader->loadFile(visionFixture("notes.png")));
  EXPECT_FALSE(loader->loadFile(visionFixture("no-such-file.png")));
  EXPECT_FALSE(loader->probe(bytesOf("not a picture at all")));
  EXPECT_FALSE(loader->decode(bytesOf("not a picture at all")));
}

TEST_P(ImageLoaderContract, ImagesInMemoryAreProbedAndDecoded) {
  // The bytes are kept in a local because every span below points into them.
  const std::string png = readFixture("sticker_seeds/tiny.png");
  const auto size = loader->probe(bytesOf(png));
  ASSERT_TRUE(size);
  // Probing and decoding must agree on the size, so that a caller can judge a picture by the probe
  // before paying for the decoding.
  EXPECT_EQ(size->width, 24);
  EXPECT_EQ(size->height, 16);
  const auto bitmap = loader->decode(bytesOf(png));
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(wellFormed(*bitmap));
  EXPECT_EQ(bitmap->width, 24);
  EXPECT_EQ(bitmap->height, 16);
}

TEST_P(ImageLoaderContract, PdfPagesOpenAndRenderAtTheAskedSize) {
  const PdfOpening three = loader->openPdf(visionFixture("three.pdf"));
  ASSERT_EQ(three.status, PdfOpening::Status::opened);
  ASSERT_TRUE(three.document);
  EXPECT_EQ(three.document->pageCount(), 3);
  const auto box = three.document->cropBox(2);
  ASSERT_TRUE(box);
  // A tolerance of one unit leaves room for rounding in the page box.
  EXPECT_NEAR(box->width, 600, 1);
  EXPECT_NEAR(box->height, 150, 1);
  // The scale and the asked size belong together: 600 by 150 at 2.0 gives 1200 by 300. The bitmap
  // must have exactly that size, although the box itself may be off by a fraction.
  const auto page = three.document->render(2, 2.0, 1200, 300);
  ASSERT_TRUE(page);
  EXPECT_TRUE(wellFormed(*page));
  EXPECT_EQ(page->width, 1200);
  EXPECT_EQ(page->height, 300);
  // A page number past the end gives no box instead of an error.
  EXPECT_FALSE(three.document->cropBox(4));

  // A locked document is told apart from one that cannot be read, so a caller can give a different
  // reason for each.
  EXPECT_EQ(loader->openPdf(visionFixture("locked.pdf")).status, PdfOpening::Status::locked);
  EXPECT_EQ(loader->openPdf(visionFixture("picture.PDF")).status, PdfOpening::Status::unreadable);
  EXPECT_FALSE(loader->openPdf(visionFixture("picture.PDF")).document);
}

INSTANTIATE_TEST_SUITE_P(Backends, ImageLoaderContract,
                         ::testing::Values(LoaderBackend{"Vips", [] { return std::make_shared<VipsImageLoader>(); }}),
                         [](const auto& info) { return info.param.name; });

// ---- TextRecognizer ----

struct RecognizerBackend {
  std::string name;
  std::function<std::shared_ptr<TextRecognizer>()> make;
};
// Test names show the backend by its name.
void PrintTo(const RecognizerBackend& backend, std::ostream* out) { *out << backend.name; }

// The stored pixels of a picture that orientation 6 turns into `upright`: upright, turned a
// quarter anticlockwise.
Bitmap storedForOrientationSix(const Bitmap& upright) {
  // A quarter turn swaps the sides, so the stored width is the upright height; the number of bytes
  // stays the same.
  Bitmap stored{upright.height, upright.width, upright.channels, {}};
  stored.pixels.resize(upright.pixels.size());
  for (int sy = 0; sy < stored.height; ++sy) {
    for (int sx = 0; sx < stored.width; ++sx) {
      // Walks the stored picture and fetches each pixel from its upright place. With an upright
      // picture 3 wide and 2 high, stored (0, 0) comes from upright (2, 0), the top right corner,
      // and stored (0, 2) from (0, 0), the top left one.
      const int x = upright.width - 1 - sy;
      const int y = sx;
      for (int c = 0; c < upright.channels; ++c) {
        stored.pixels[(static_cast<std::size_t>(sy) * stored.width + sx) * stored.channels + c] =
            upright.pixels[(static_cast<std::size_t>(y) * upright.width + x) * upright.channels + c];
      }
    }
  }
  return stored;
}

// The top `rows` rows of a bitmap.
Bitmap topRows(Bitmap bitmap, int rows) {
  // A picture with fewer rows is left as it is. The height is set first because the new length is
  // computed from it.
  bitmap.height = std::min(bitmap.height, rows);
  // Rows lie one after another from the top, so cutting the end of the data removes the lowest
  // rows and nothing has to be moved.
  bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height * bitmap.channels);
  return bitmap;
}

// The first three lines of the English page (34 px margin, 54 px apart), kept small so that
// recognition stays quick.
constexpr int kThreeLines = 34 + 3 * 54 + 10;

// Pictures come from the libvips loader whichever recognizer is tested, so a fault in that loader
// shows up here as well.
class TextRecognizerContract : public ::testing::TestWithParam<RecognizerBackend> {
 protected:
  std::shared_ptr<TextRecognizer> recognizer = GetParam().make();
  VipsImageLoader loader;

  // A picture that fails to load is recorded as a failure with its name, but the test goes on with
  // an empty bitmap, because a fatal check cannot be used in a function that returns a value.
  Bitmap fixture(const char* name) {
    auto image = loader.loadFile(visionFixture(name));
    EXPECT_TRUE(image) << name;
    return image ? image->bitmap : Bitmap{};
  }
};

TEST_P(TextRecognizerContract, TheLanguagesAreBcp47Codes) {
  const auto languages = recognizer->supportedLanguages();
  ASSERT_FALSE(languages.empty());
  EXPECT_NE(std::find(languages.begin(), languages.end(), "en-US"), languages.end());
  // BCP 47 joins its parts with a hyphen, so an underscore would betray a locale name passed
  // through unchanged.
  for (const std::string& code : languages) EXPECT_EQ(code.find('_'), std::string::npos) << code;
}

TEST_P(TextRecognizerContract, LinesComeInReadingOrderWithBoxesFromTheBottomLeft) {
  // The crop keeps 34 + 3 * 54 + 10 = 206 rows, which is why exactly three lines are expected.
  const auto lines = recognizer->recognize(topRows(fixture("english_page.png"), kThreeLines), 1, {"en-US"});
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_TRUE(lines.front().best);
  EXPECT_NE(lines.front().best->text.find("recognition"), std::string::npos) << lines.front().best->text;
  ASSERT_TRUE(lines.back().best);
  EXPECT_NE(lines.back().best->text.find("aloud"), std::string::npos) << lines.back().best->text;
  for (const TextObservation& line : lines) {
    EXPECT_GE(line.box.x, 0);
    EXPECT_GE(line.box.y, 0);
    // Boxes are fractions of the picture, so both far edges end at 1; the small excess allows for
    // rounding when an origin and a length are added.
    EXPECT_LE(line.box.x + line.box.width, 1.0001);
    EXPECT_LE(line.box.y + line.box.height, 1.0001);
    if (line.best) {
      EXPECT_GE(line.best->confidence, 0);
      EXPECT_LE(line.best->confidence, 1);
    }
  }
  // Height is measured from the bottom edge, so reading downwards means falling values of y.
  EXPECT_GT(lines.front().box.y, lines.back().box.y) << "the first line is the highest";
}

TEST_P(TextRecognizerContract, ThePictureIsTurnedUprightByItsOrientation) {
  // The crop comes before the turn: afterwards the text lines run along the columns, and cutting
  // rows would cut through every line.
  const Bitmap stored = storedForOrientationSix(topRows(fixture("english_page.png"), kThreeLines));
  const auto lines = recognizer->recognize(stored, 6, {"en-US"});
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(lines.front().best);
  EXPECT_NE(lines.front().best->text.find("recognition"), std::string::npos) << lines.front().best->text;
  // A line of text is wide and low in the upright picture. Boxes left in the stored layout would
  // be narrow and tall.
  EXPECT_GT(lines.front().box.width, lines.front().box.height) << "boxes are of the upright picture";
}

TEST_P(TextRecognizerContract, ABlankPictureHasNoLines) {
  // No text means an empty list, not a line without a best reading.
  EXPECT_TRUE(recognizer->recognize(fixture("blank.png"), 1, {"en-US"}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, TextRecognizerContract,
    ::testing::Values(RecognizerBackend{"Tesseract", [] { return std::make_shared<TesseractRecognizer>(defaultTessdata()); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
