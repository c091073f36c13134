// vision.ocr through the built helper with real Tesseract: accuracy on generated pages in
// English and simplified Chinese, turned photos, PDF pages, stickers and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "helper_process.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::readFixture;
using test::visionFixture;

// Decodes UTF-8 so that edits are counted in characters, not bytes: a wrong Chinese character
// costs one edit rather than up to three. The text must be valid UTF-8, as continuation bytes are
// masked but not checked; the bound on i + k only keeps a cut-off last sequence from reading past
// the end.
std::u32string codePoints(const std::string& text) {
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For E4 B8 AD the lead gives 4, then 0x138, then 0x4E2D, which is 中.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back(value);
    i += length;
  }
  return points;
}

// Blanks and line breaks collapse to one space (English) or vanish (Chinese).
std::u32string normalised(const std::string& text, bool keepSpaces) {
  std::u32string out;
  for (char32_t c : codePoints(text)) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!blank) {
      out.push_back(c);
    } else if (keepSpaces && !out.empty() && out.back() != U' ') {
      out.push_back(U' ');
    }
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

// Levenshtein distance (insert, delete, replace, each costing 1) that keeps a single row of the
// table. After round i, row[j] is the distance between the first i characters of a and the first j
// of b.
std::size_t editDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the old row[j] is the diagonal neighbour of the
      // next column.
      const std::size_t above = row[j];
      // At this point row[j] still belongs to the previous round, row[j - 1] already to this one,
      // and diagonal is the previous round's row[j - 1]. Equal characters take the diagonal at no
      // cost.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Share of the expected text that needed no edit: 2 edits against 100 expected characters give
// 0.98. The expected text must hold more than blanks, since its length is the divisor. A found
// text much longer than the expected one can push the result below zero.
double characterAccuracy(const std::string& expected, const std::string& found, bool keepSpaces) {
  const std::u32string want = normalised(expected, keepSpaces);
  const std::u32string got = normalised(found, keepSpaces);
  return 1.0 - static_cast<double>(editDistance(want, got)) / static_cast<double>(want.size());
}

// All requests go to one helper at once (they run concurrently there); replies by id.
std::map<long long, json> ocrAll(const std::vector<json>& paramsList) {
  test::HelperProcess helper;
  for (std::size_t i = 0; i < paramsList.size(); ++i) {
    // Ids start at 1, so the reply to paramsList[n] is replies[n + 1] in the tests.
    helper.request(static_cast<long long>(i + 1), "vision.ocr", paramsList[i]);
  }
  // Ends the input before the replies are read; the exit status is checked only after reading
  // them.
  helper.closeInput();
  std::map<long long, json> replies;
  for (std::size_t i = 0; i < paramsList.size(); ++i) {
    std::optional<json> reply = helper.readReply();
    // A missing reply leaves the map short instead of blocking or throwing, so callers assert its
    // size before they index it.
    if (!reply) break;
    // Stored under the id from the reply, not the loop index, because concurrent requests may
    // finish in another order.
    replies[(*reply)["id"].get<long long>()] = *reply;
  }
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.standardError(), "") << "nothing but the program's own diagnostics";
  return replies;
}

std::string path(const std::string& name) { return visionFixture(name).string(); }

TEST(VisionOcrEndToEnd, ReadsGeneratedPagesAccurately) {
  auto replies = ocrAll({{{"path", path("english_page.png")}},
                         {{"path", path("chinese_page.png")}}});
  ASSERT_EQ(replies.size(), 2u);
  const json& english = replies[1]["result"];
  const json& chinese = replies[2]["result"];
  // English is compared with its word gaps, so a lost or added space counts as an error. Chinese
  // below is compared without blanks, so spacing and line breaks cost nothing there.
  const double englishAccuracy =
      characterAccuracy(readFixture("english_page.txt"), english["text"], true);
  const double chineseAccuracy =
      characterAccuracy(readFixture("chinese_page.txt"), chinese["text"], false);
  std::printf("character accuracy: English %.4f, simplified Chinese %.4f\n", englishAccuracy,
              chineseAccuracy);
  ::testing::Test::RecordProperty("english_accuracy", std::to_string(englishAccuracy));
  ::testing::Test::RecordProperty("chinese_accuracy", std::to_string(chineseAccuracy));
  EXPECT_GE(englishAccuracy, 0.98) << english["text"];
  EXPECT_GE(chineseAccuracy, 0.95) << chinese["text"];

  EXPECT_EQ(english["lineCount"], 10);
  EXPECT_EQ(english["lines"].size(), 10u);
  EXPECT_EQ(english["width"], 1100);
  // No languages were requested, so this is the default pair in its default order.
  EXPECT_EQ(english["languages"], json({"zh-Hans", "en-US"}));
  // Lines come top to bottom, each inside the picture.
  double previousTop = -1;
  for (const json& line : english["lines"]) {
    const json& box = line["box"];
    // Strictly greater, so two lines with the same top fail too. The start value of -1 lets the
    // first line sit at 0.
    EXPECT_GT(box["y"].get<double>(), previousTop);
    previousTop = box["y"].get<double>();
    EXPECT_GE(box["x"].get<double>(), 0);
    // Box values are fractions of the picture's sides, so 1.0 is the right edge whatever the pixel
    // width.
    EXPECT_LE(box["x"].get<double>() + box["width"].get<double>(), 1.0);
    EXPECT_GT(line["confidence"].get<double>(), 0.5);
    EXPECT_LE(line["confidence"].get<double>(), 1.0);
  }
}

TEST(VisionOcrEndToEnd, TurnsPhotosUprightAndReadsPdfPagesAndStickers) {
  auto replies = ocrAll({
      {{"path", path("turned.jpg")}},
      {{"path", path("three.pdf")}, {"page", 2}, {"languages", {"en"}}},
      {{"sticker", readFixture("sticker.b64")}, {"path", path("three.pdf")}, {"page", 3}},
      {{"path", path("rotated.pdf")}},
  });
  ASSERT_EQ(replies.size(), 4u);

  const json& turned = replies[1]["result"];
  // The size is that of the picture after turning, the same frame the box below is measured in.
  EXPECT_EQ(turned["width"], 3000);
  EXPECT_EQ(turned["height"], 4000);
  EXPECT_EQ(turned["text"], "Turned upright");
  // The line was drawn at (150, 200) of the upright 3000 × 4000 picture, 120-pixel type.
  ASSERT_EQ(turned["lineCount"], 1);
  const json& box = turned["lines"][0]["box"];
  // Both expected values are 0.05. The tolerance of 0.02 allows 60 pixels across and 80 down,
  // since recognition boxes hug the glyphs rather than the drawing origin.
  EXPECT_NEAR(box["x"].get<double>(), 150.0 / 3000, 0.02);
  EXPECT_NEAR(box["y"].get<double>(), 200.0 / 4000, 0.02);
  // 0.05 of 4000 is 200 pixels, enough for one line of 120-pixel type but not for a box whose
  // sides were left swapped along the text.
  EXPECT_LT(box["height"].get<double>(), 0.05);

  const json& page = replies[2]["result"];
  EXPECT_EQ(page["text"], "Page two");
  EXPECT_EQ(page["page"], 2);
  EXPECT_EQ(page["pageCount"], 3);
  EXPECT_EQ(page["width"], 2400);
  // The request said "en"; the reply names the full code it resolved to.
  EXPECT_EQ(page["languages"], json({"en-US"}));

  // This request also names a PDF and a page. The sticker takes precedence, and the reply carries
  // no page fields.
  const json& sticker = replies[3]["result"];
  EXPECT_EQ(sticker["text"], "Sticker 42");
  EXPECT_EQ(sticker["width"], 420);
  EXPECT_FALSE(sticker.contains("page"));
  EXPECT_FALSE(sticker.contains("pageCount"));

  const json& rotated = replies[4]["result"];
  EXPECT_EQ(rotated["text"], "Rotated page");
  EXPECT_EQ(rotated["width"], 2400);
  EXPECT_EQ(rotated["height"], 600);
}

TEST(VisionOcrEndToEnd, BlankPicturesAndLanguageChoices) {
  const std::string blank = path("blank.png");
  auto replies = ocrAll({
      {{"path", blank}},
      {{"path", blank}, {"languages", {"ZH-HANS"}}},
      {{"path", blank}, {"languages", {"zh", "zh-Hans"}}},
      {{"path", blank}, {"languages", {"xx"}}},
  });
  ASSERT_EQ(replies.size(), 4u);
  // Comparing the whole dump pins the exact set of fields and their number format, such as 0
  // rather than 0.0. The json type sorts keys, so the text is stable.
  EXPECT_EQ(replies[1].dump(),
            R"({"id":1,"ok":true,"result":{"confidence":0,"height":200,"languages":["zh-Hans","en-US"],)"
            R"("lineCount":0,"lines":[],"text":"","width":320}})");
  EXPECT_EQ(replies[2]["result"]["languages"], json({"zh-Hans"}));
  // "zh" already resolves to zh-Hans, so the second code adds no duplicate.
  EXPECT_EQ(replies[3]["result"]["languages"], json({"zh-Hans"}));
  EXPECT_EQ(replies[4]["error"]["code"], "invalid_args");
  const std::string message = replies[4]["error"]["message"];
  // Only the start of the list is compared, because what follows depends on the language data
  // installed. The loop below looks for the other required codes wherever they stand.
  EXPECT_TRUE(message.starts_with(
      "OCR does not support language xx on this Mac; supported: zh-Hans, en-US, "))
      << message;
  for (const char* code : {"zh-Hant", "fr-FR", "de-DE", "es-ES", "ja-JP", "ko-KR"}) {
    EXPECT_NE(message.find(code), std::string::npos) << code;
  }
}

TEST(VisionOcrEndToEnd, ReportsFailuresAsTheirCodes) {
  std::string brokenSticker = readFixture("sticker.b64");
  // A line break inside otherwise valid Base64 must be refused, not skipped as lenient decoders
  // do.
  brokenSticker.insert(40, "\r\n");
  auto replies = ocrAll({
      {{"page", 2}},
      {{"path", path("three.pdf")}, {"page", 5}},
      {{"path", path("picture.PDF")}},
      {{"path", path("locked.pdf")}},
      {{"sticker", readFixture("wide_sticker.b64")}},
      {{"sticker", brokenSticker}},
      {{"path", path("notes.png")}},
      {{"path", path("truncated.jpg")}},
  });
  ASSERT_EQ(replies.size(), 8u);
  // Joins code and message so that one comparison checks both. A reply without an error makes get
  // throw, which fails the test.
  const auto error = [&replies](long long id) {
    return replies[id]["error"]["code"].get<std::string>() + ": " +
           replies[id]["error"]["message"].get<std::string>();
  };
  EXPECT_EQ(error(1), "invalid_args: path is required");
  // The upper limit in the message is the page count of this document, so the PDF has to be opened
  // before the page can be judged.
  EXPECT_EQ(error(2), "invalid_args: page must be between 1 and 3");
  // The upper-case extension still selects the PDF path, hence a PDF error and not the "not an
  // image" one of notes.png.
  EXPECT_EQ(error(3), "execution_failed: cannot open PDF " + path("picture.PDF"));
  EXPECT_EQ(error(4), "execution_failed: " + path("locked.pdf") + " is a password-protected PDF");
  EXPECT_EQ(error(5), "invalid_args: invalid sticker image");
  EXPECT_EQ(error(6), "invalid_args: invalid sticker image");
  EXPECT_EQ(error(7), "invalid_args: " + path("notes.png") +
                          " is not an image macOS can read (JPEG, PNG, HEIC, TIFF, GIF, WebP, BMP or PDF)");
  // A JPEG cut short is read as far as it goes, as a viewer shows it, and the decoder's
  // complaint stays off standard error (ocrAll checks that).
  EXPECT_EQ(replies[8]["ok"], true) << replies[8].dump();
  EXPECT_EQ(replies[8]["result"]["width"], 600);
}

}  // namespace
}  // namespace mirl
