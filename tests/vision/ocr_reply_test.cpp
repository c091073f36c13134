// Rounding, box flipping, upright sizes and the reply of a recognition.
#include "files/ocr_reply.h"

#include <gtest/gtest.h>

namespace mirl {
namespace {

// Compares the dumped text, because that is where binary noise such as 0.30000000000000004 would
// show. Rounding to four decimals takes 0.00006 up to 0.0001, and a tiny negative value must
// become 0, not -0.
TEST(DecimalNumber, WritesFourDecimalsWithoutNoise) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},          {0.123456, "0.1235"},   {0.95, "0.95"},    {0.9500001, "0.95"},
      {1.0, "1"},            {0.99996, "1"},          {0.0, "0"},        {-0.00001, "0"},
      {0.1, "0.1"},          {0.30000000000000004, "0.3"}, {0.00006, "0.0001"}, {0.7071067, "0.7071"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(decimalNumber(value).dump(), text) << value;
  }
  // Whole results are stored as integers; a floating 1.0 would be dumped as "1.0".
  EXPECT_TRUE(decimalNumber(1.0).is_number_integer());
}

// The input measures y from the bottom to the box's lower edge, the reply from the top to its
// upper edge: 1 - 0.7 - 0.2 = 0.1.
TEST(FlippedBox, MovesTheOriginToTheTopLeft) {
  const Json box = flippedBox({0.1, 0.7, 0.5, 0.2});
  EXPECT_EQ(box.dump(), R"({"height":0.2,"width":0.5,"x":0.1,"y":0.1})");
}

TEST(UprightSize, SwapsSidesForQuarterTurns) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const PictureSize size = uprightSize(4000, 3000, orientation);
    // Orientations 5 to 8 are the EXIF values that include a quarter turn; 1 to 4 only mirror or
    // turn by half, so the sides stay.
    const bool quarter = orientation >= 5;
    EXPECT_EQ(size.width, quarter ? 3000 : 4000) << orientation;
    EXPECT_EQ(size.height, quarter ? 4000 : 3000) << orientation;
  }
}

TEST(OcrReply, JoinsLinesSkipsUnreadOnesAndAveragesConfidence) {
  const std::vector<TextObservation> observations = {
      {TextCandidate{"first", 0.9f}, {0.1, 0.8, 0.5, 0.1}},
      {std::nullopt, {0.0, 0.5, 0.2, 0.1}},
      {TextCandidate{"second", 0.5f}, {0.123456, 0.1, 0.3, 0.1}},
  };
  const Json reply = ocrReply(observations, {640, 480}, {"zh-Hans", "en-US"});
  EXPECT_EQ(reply["text"], "first\nsecond");
  EXPECT_EQ(reply["lineCount"], 2);
  // (0.9 + 0.5) / 2 = 0.7: the observation without a candidate is left out of the divisor too,
  // otherwise this would be about 0.47.
  EXPECT_EQ(reply["confidence"].dump(), "0.7");
  // The second line read is the third observation. Its x is rounded to 0.1235 and its y is 1 - 0.1
  // - 0.1 = 0.8.
  EXPECT_EQ(reply["lines"][1].dump(),
            R"({"box":{"height":0.1,"width":0.3,"x":0.1235,"y":0.8},"confidence":0.5,"text":"second"})");
  EXPECT_EQ(reply["width"], 640);
  EXPECT_EQ(reply["height"], 480);
  EXPECT_EQ(reply["languages"], Json({"zh-Hans", "en-US"}));
  EXPECT_FALSE(reply.contains("page"));
}

// With no line to average, confidence is a plain 0 instead of a division by zero.
TEST(OcrReply, NothingRecognisedIsAnEmptyAnswer) {
  const Json reply = ocrReply({{std::nullopt, {}}}, {10, 20}, {"en-US"});
  EXPECT_EQ(reply.dump(),
            R"({"confidence":0,"height":20,"languages":["en-US"],"lineCount":0,"lines":[],"text":"","width":10})");
}

}  // namespace
}  // namespace mirl
