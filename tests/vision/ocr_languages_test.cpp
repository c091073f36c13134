// Language resolution, Tesseract's installed languages, and the cleaning of line texts.
#include "files/ocr_languages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bridge/helper_error.h"
#include "helper_process.h"
#include "platform/linux/vision/ocr_line_text.h"
#include "platform/linux/vision/tesseract_languages.h"

namespace mirl {
namespace {

using Codes = std::vector<std::string>;

// The order matters: a bare prefix takes the first entry that fits, so "en" gives en-US and never
// en-GB, and "zh" gives zh-Hans.
const Codes kSupported = {"zh-Hans", "en-US", "zh-Hant", "en-GB", "fr-FR"};

// Results keep the order of the request, not of the supported list. For en-gb, zh-hant, EN-GB the
// first two match without regard to case and the third repeats en-GB, leaving en-GB, zh-Hant.
TEST(ResolveLanguages, MatchesIgnoringCaseOrByPrefixWithoutDuplicates) {
  const std::pair<Codes, Codes> cases[] = {
      {{"ZH-HANS"}, {"zh-Hans"}},
      {{"zh", "zh-Hans"}, {"zh-Hans"}},
      {{"en"}, {"en-US"}},
      {{"en-gb", "zh-hant", "EN-GB"}, {"en-GB", "zh-Hant"}},
      {{"fr-FR", "zh"}, {"fr-FR", "zh-Hans"}},
  };
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(resolveLanguages(requested, kSupported), expected) << requested.front();
  }
}

TEST(ResolveLanguages, NamesTheCodeAndEverySupportedOne) {
  // Returns the message so that cases can compare it whole. Calls that do not throw give "no
  // error", which matches no expected text.
  const auto failure = [](const Codes& requested, const Codes& supported) {
    try {
      resolveLanguages(requested, supported);
    } catch (const HelperError& error) {
      EXPECT_EQ(error.code, code::invalidArgs);
      return error.message;
    }
    return std::string("no error");
  };
  // One unknown code fails the whole request, even though "en" before it resolves.
  EXPECT_EQ(failure({"en", "xx"}, kSupported),
            "OCR does not support language xx on this Mac; supported: zh-Hans, en-US, zh-Hant, "
            "en-GB, fr-FR");
  // "z" is no prefix of "zh-Hans" up to a hyphen.
  EXPECT_EQ(failure({"z"}, kSupported).substr(0, 32), "OCR does not support language z ");
  // With nothing supported the list is simply empty and the message ends after the colon and
  // space.
  EXPECT_EQ(failure({"en-US"}, {}), "OCR does not support language en-US on this Mac; supported: ");
}

TEST(InstalledOcrLanguages, ListsKnownDataInFixedOrder) {
  test::TempDir tessdata;
  for (const char* name : {"eng", "osd", "jpn", "chi_sim", "deu", "klingon"}) {
    // One byte of content is enough, so the listing goes by file names and does not open the data
    // as a model.
    std::ofstream(tessdata.path() / (std::string(name) + ".traineddata")) << "x";
  }
  std::ofstream(tessdata.path() / "fra.config") << "x";
  // The order is neither that of creation nor alphabetical. osd and klingon are dropped as unknown
  // names, and fra.config does not make French available because its extension differs.
  EXPECT_EQ(installedOcrLanguages(tessdata.path()), Codes({"zh-Hans", "en-US", "de-DE", "ja-JP"}));
  EXPECT_THROW(installedOcrLanguages(tessdata.path() / "missing"), std::runtime_error);
}

// Unlike the test above, this one reads the real data folder and so depends on the machine it runs
// on.
TEST(InstalledOcrLanguages, HoldsTheEightLanguagesThisMachineMustHave) {
  const Codes installed = installedOcrLanguages("/usr/share/tesseract-ocr/5/tessdata");
  ASSERT_GE(installed.size(), 8u);
  // begin() + 2 needs at least two entries; the assertion above stops the test before a short list
  // is read past its end.
  EXPECT_EQ(Codes(installed.begin(), installed.begin() + 2), Codes({"zh-Hans", "en-US"}));
  for (const char* code : {"zh-Hant", "fr-FR", "de-DE", "es-ES", "ja-JP", "ko-KR"}) {
    EXPECT_NE(std::find(installed.begin(), installed.end(), code), installed.end()) << code;
  }
}

// A blank goes when it stands between Chinese characters, kana or their punctuation. It stays, as
// a single space, beside Latin letters and digits and between Korean words, and blanks at the ends
// are trimmed.
TEST(OcrLineText, DropsOnlyTheBlanksChineseDoesNotWrite) {
  const std::pair<const char*, const char*> cases[] = {
      {"Hello   world\n", "Hello world"},
      {"  今 天 天气 很好 。\n", "今天天气很好。"},
      {"中文 ABC 42 文字", "中文 ABC 42 文字"},
      {"한국어 문장\n", "한국어 문장"},
      {"  \n", ""},
      {"カタカナ と 漢字", "カタカナと漢字"},
  };
  for (const auto& [raw, clean] : cases) EXPECT_EQ(ocrLineText(raw), clean) << raw;
}

}  // namespace
}  // namespace mirl
