// vision.ocr against an in-memory loader and recognizer: what is read, passed on and answered.
#include "files/text_recognition_methods.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <stdexcept>

#include "bridge/helper_error.h"
#include "bridge/request_threads.h"

namespace mirl {
namespace {

// Stands in for the picture backend. Each answer comes from the two optional fields, and an unset
// field plays a picture that can't be read. The call log is mutable because the interface's
// methods are const. It lets a test check the order of the calls and also that a step was never
// reached.
class FakeLoader : public ImageLoader {
 public:
  std::optional<DecodedImage> image;
  std::optional<ImageSize> stickerSize;
  mutable std::vector<std::string> calls;

  std::optional<DecodedImage> loadFile(const std::filesystem::path& path) const override {
    calls.push_back("file " + path.string());
    return image;
  }
  std::optional<ImageSize> probe(std::span<const std::uint8_t>) const override {
    calls.push_back("probe");
    return stickerSize;
  }
  // Reads stickerSize without checking it, so a test that gets this far must have set it. The
  // bitmap has a size but no pixels, which is enough because the fake recognizer ignores its
  // bitmap.
  std::optional<Bitmap> decode(std::span<const std::uint8_t>) const override {
    calls.push_back("decode");
    return Bitmap{stickerSize->width, stickerSize->height, 1, {}};
  }
  PdfOpening openPdf(const std::filesystem::path& path) const override {
    calls.push_back("pdf " + path.string());
    return {PdfOpening::Status::unreadable, nullptr};
  }
  // Takes its size from the same picture loadFile returns, so the two can't disagree. It isn't
  // logged, so the expected call lists leave it out.
  std::optional<ImageSize> probeFile(const std::filesystem::path&) const override {
    if (!image) return std::nullopt;
    return ImageSize{image->bitmap.width, image->bitmap.height};
  }
};

// Returns canned observations and keeps the orientation and languages of the latest call, which
// shows what recognizeText passed on.
class FakeRecognizer : public TextRecognizer {
 public:
  std::vector<std::string> supported = {"zh-Hans", "en-US", "fr-FR"};
  std::vector<TextObservation> observations;
  bool failListing = false;
  mutable int orientationSeen = 0;
  mutable std::vector<std::string> languagesSeen;

  std::vector<std::string> supportedLanguages() const override {
    if (failListing) throw std::runtime_error("language data unreadable");
    return supported;
  }
  std::vector<TextObservation> recognize(Bitmap, int orientation,
                                         const std::vector<std::string>& languages) const override {
    orientationSeen = orientation;
    languagesSeen = languages;
    return observations;
  }
};

struct VisionOcr : ::testing::Test {
  FakeLoader loader;
  FakeRecognizer recognizer;
  PixelBudget budget{100'000'000, 2};

  Json ocr(Json params) { return recognizeText(Params(std::move(params)), loader, recognizer, budget); }

  // Turns a HelperError into "code: message" for comparison. Any other exception escapes to the
  // test, which is why the listing failure below is checked with EXPECT_THROW instead.
  std::string failure(Json params) {
    try {
      ocr(std::move(params));
    } catch (const HelperError& error) {
      return error.code + ": " + error.message;
    }
    return "no error";
  }
};

TEST_F(VisionOcr, AnswersTheUprightSizeAndPassesTheOrientation) {
  loader.image = DecodedImage{Bitmap{4000, 3000, 3, {}}, 6};
  // The box is x, y, width, height. Its y is answered from the opposite edge: 1 - 0.5 - 0.25 =
  // 0.25.
  recognizer.observations = {{TextCandidate{"line", 1.0f}, {0.25, 0.5, 0.5, 0.25}}};
  const Json reply = ocr({{"path", "photo.jpg"}});
  EXPECT_EQ(recognizer.orientationSeen, 6);
  // Orientation 6 is a quarter turn, so the stored 4000 x 3000 is answered as 3000 x 4000.
  EXPECT_EQ(reply["width"], 3000);
  EXPECT_EQ(reply["height"], 4000);
  EXPECT_EQ(reply["lines"][0]["box"].dump(), R"({"height":0.25,"width":0.5,"x":0.25,"y":0.25})");
  EXPECT_EQ(reply["confidence"].dump(), "1");
  EXPECT_FALSE(reply.contains("page"));
  EXPECT_FALSE(reply.contains("pageCount"));
}

// A missing or empty list gives the default pair. In the third case "FR-fr" matches whatever its
// letter case, "zh" resolves to zh-Hans, and the exact zh-Hans after it adds no duplicate. A bare
// string counts as a list of one.
TEST_F(VisionOcr, ResolvesRequestedLanguagesOrUsesTheDefault) {
  loader.image = DecodedImage{Bitmap{10, 10, 1, {}}, 1};
  const std::pair<Json, std::vector<std::string>> cases[] = {
      {Json::object(), {"zh-Hans", "en-US"}},
      {{{"languages", Json::array()}}, {"zh-Hans", "en-US"}},
      {{{"languages", {"FR-fr", "zh", "zh-Hans"}}}, {"fr-FR", "zh-Hans"}},
      {{{"languages", "en"}}, {"en-US"}},
  };
  for (auto [params, expected] : cases) {
    params["path"] = "a.png";
    EXPECT_EQ(ocr(params)["languages"], Json(expected)) << params.dump();
    EXPECT_EQ(recognizer.languagesSeen, expected);
  }
}

TEST_F(VisionOcr, StickerWinsOverPathAndPage) {
  loader.stickerSize = ImageSize{20, 10};
  const Json reply = ocr({{"sticker", "TWFu"}, {"path", "doc.pdf"}, {"page", 2}});
  // Opening the path would have logged "pdf doc.pdf", so this exact list proves it was left alone.
  EXPECT_EQ(loader.calls, std::vector<std::string>({"probe", "decode"}));
  EXPECT_EQ(reply["width"], 20);
  EXPECT_FALSE(reply.contains("page"));
  EXPECT_FALSE(reply.contains("pageCount"));
}

// The order of the steps matters: x.png must be tried while the loader has no image, and the image
// is set only for the language case, which needs a readable picture.
TEST_F(VisionOcr, FailsWithTheMessagesTheAssistantReads) {
  EXPECT_EQ(failure(Json::object()), "invalid_args: path is required");
  EXPECT_EQ(failure({{"path", "   "}}), "invalid_args: path is required");
  EXPECT_EQ(failure({{"path", "x.png"}}),
            "invalid_args: x.png is not an image macOS can read (JPEG, PNG, HEIC, TIFF, GIF, "
            "WebP, BMP or PDF)");
  EXPECT_EQ(failure({{"path", "x.Pdf"}}), "execution_failed: cannot open PDF x.Pdf");
  loader.stickerSize = ImageSize{513, 10};
  EXPECT_EQ(failure({{"sticker", "TWFu"}}), "invalid_args: invalid sticker image");
  loader.image = DecodedImage{Bitmap{10, 10, 1, {}}, 1};
  EXPECT_EQ(failure({{"path", "x.png"}, {"languages", {"en", "xx"}}}),
            "invalid_args: OCR does not support language xx on this Mac; supported: zh-Hans, "
            "en-US, fr-FR");
}

TEST_F(VisionOcr, ChecksTheStickerHeaderBeforeDecoding) {
  for (const ImageSize size : {ImageSize{513, 10}, ImageSize{10, 0}, ImageSize{0, 1}}) {
    loader.calls.clear();
    loader.stickerSize = size;
    EXPECT_EQ(failure({{"sticker", "TWFu"}}), "invalid_args: invalid sticker image");
    EXPECT_EQ(loader.calls, std::vector<std::string>({"probe"}));
  }
  loader.calls.clear();
  EXPECT_EQ(failure({{"sticker", "TWFu\nTWFu"}}), "invalid_args: invalid sticker image");
  // 349532 characters are 87383 whole groups of four, a well-formed length that would decode to
  // 262149 bytes.
  EXPECT_EQ(failure({{"sticker", std::string(349532, 'A')}}), "invalid_args: invalid sticker image");
  // The size left over from the loop would be refused with the same message, so only the empty log
  // shows that both texts were turned down before the probe.
  EXPECT_TRUE(loader.calls.empty());
}

TEST_F(VisionOcr, RecognizerFailuresPassThroughUnchanged) {
  loader.image = DecodedImage{Bitmap{10, 10, 1, {}}, 1};
  recognizer.failListing = true;
  EXPECT_THROW(ocr({{"path", "x.png"}}), std::runtime_error);
}

// A recognizer that holds every recognition until the test lets them go.
class HeldRecognizer : public FakeRecognizer {
 public:
  // A promise can be set only once, so each object serves a single recognition.
  mutable std::promise<void> started;
  // Must be assigned before recognize runs, since waiting on an empty future is undefined.
  std::shared_future<void> release;
  std::vector<TextObservation> recognize(Bitmap bitmap, int orientation,
                                         const std::vector<std::string>& languages) const override {
    started.set_value();
    release.wait();
    return FakeRecognizer::recognize(std::move(bitmap), orientation, languages);
  }
};

TEST(VisionOcrTurns, ARecognitionHoldsUpNoOtherRequest) {
  FakeLoader loader;
  loader.image = DecodedImage{Bitmap{10, 10, 1, {}}, 1};
  HeldRecognizer recognizer;
  std::promise<void> letGo;
  recognizer.release = letGo.get_future().share();
  PixelBudget budget{100'000'000, 1};
  std::promise<void> recognised, otherRan;
  {
    RequestThreads threads(1);  // one request at a time
    threads.run([&] {
      recognizeText(Params(Json{{"path", "x.png"}}), loader, recognizer, budget);
      recognised.set_value();
    });
    // Makes sure the recognition is under way before the second request is handed in.
    recognizer.started.get_future().wait();
    threads.run([&] { otherRan.set_value(); });
    std::future<void> other = otherRan.get_future();
    // Generous: the other request runs at once unless the recognition holds its thread's place.
    const bool ran = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Released whatever the outcome, so a failure is reported instead of leaving the test hanging.
    letGo.set_value();
    // Set after recognizeText returns, so the loader, recognizer and budget it borrows by
    // reference are no longer in use.
    recognised.get_future().wait();
    other.wait();
    EXPECT_TRUE(ran) << "a request waited for a recognition to finish";
  }
}

}  // namespace
}  // namespace mirl
