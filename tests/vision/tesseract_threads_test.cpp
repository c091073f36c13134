// Tesseract recognises on the calling thread alone: recognitions already run one a core side by
// side, and a team of threads for each would only crowd the same cores.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/linux/vision/tesseract_recognizer.h"
#include "platform/linux/vision/vips_image_loader.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

std::size_t threadsOfThisProcess() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

TEST(TesseractRecognizer, StartsNoThreadsOfItsOwn) {
  const VipsImageLoader loader;
  std::optional<DecodedImage> page = loader.loadFile(test::visionFixture("english_page.png"));
  ASSERT_TRUE(page);
  const TesseractRecognizer recognizer(defaultTessdata());
  std::size_t before = 0, after = 0, lines = 0;
  // On a thread of its own, as a request runs it: a thread team OpenMP starts for a thread
  // stays with it, waiting for its next parallel region, until the thread ends.
  std::thread request([&] {
    before = threadsOfThisProcess();
    lines = recognizer.recognize(std::move(page->bitmap), 1, {"en-US"}).size();
    after = threadsOfThisProcess();
  });
  request.join();
  EXPECT_GT(lines, 3u) << "the page was read";
  EXPECT_LE(after, before) << "Tesseract ran a thread team beside the request's thread";
}

}  // namespace
}  // namespace mirl
