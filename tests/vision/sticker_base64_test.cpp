// Strict Base64 decoding of inline sticker images.
#include "files/sticker_base64.h"

#include <gtest/gtest.h>

namespace mirl {
namespace {

// "+/+/" covers the two last symbols: 62, 63, 62, 63 regroup into the bytes FB FF BF.
TEST(DecodeBase64, ReadsTheStandardAlphabetWithPadding) {
  const std::pair<const char*, std::string> cases[] = {
      {"", ""}, {"TQ==", "M"}, {"TWE=", "Ma"}, {"TWFu", "Man"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, bytes] : cases) {
    const auto decoded = decodeBase64(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes) << text;
  }
}

// Covers line breaks and spaces, missing padding, the URL-safe alphabet, and "=" in excess or
// before the end.
TEST(DecodeBase64, RefusesAnythingElse) {
  for (const char* text : {"TWFu\nTWFu", "TWFu TWFu", "TWE", "TQ", "-_-_", "TQ=a", "T===", "====",
                           "TWFu=", "TW=u"}) {
    EXPECT_FALSE(decodeBase64(text)) << text;
  }
}

}  // namespace
}  // namespace mirl
