/*
 * Splits the line into code points, trims blanks at both ends, then copies the rest while deciding
 * for each run of blanks whether it becomes one space or nothing. The decision needs whole
 * characters on both sides, hence the decoding.
 */
#include "platform/linux/vision/ocr_line_text.h"

#include <cstdint>
#include <vector>

namespace mirl {
namespace {

struct CodePoint {
  char32_t value;
  // A view into the caller's text, which must outlive the code points.
  std::string_view bytes;
};

// Splits UTF-8 into code points; a malformed byte stands for itself.
std::vector<CodePoint> codePoints(std::string_view text) {
  std::vector<CodePoint> points;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is taken one byte at a time.
    if (i + length > text.size()) length = 1;
    // The mask keeps the lead byte's payload bits: for E4 B8 AD, 0xE4 & 0x0F is 4, and the two
    // following bytes make it 0x4E2D.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back({value, text.substr(i, length)});
    i += length;
  }
  return points;
}

bool writtenWithoutSpaces(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) ||    // CJK radicals
         (c >= 0x3000 && c <= 0x30FF) ||    // CJK punctuation, kana
         (c >= 0x3400 && c <= 0x4DBF) ||    // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||    // CJK unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||    // CJK compatibility ideographs
         (c >= 0xFF00 && c <= 0xFF60) ||    // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);    // CJK extensions B onwards
}

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string ocrLineText(std::string_view raw) {
  const std::vector<CodePoint> points = codePoints(raw);
  std::size_t begin = 0, end = points.size();
  while (begin < end && isBlank(points[begin].value)) ++begin;
  while (end > begin && isBlank(points[end - 1].value)) --end;

  std::string text;
  for (std::size_t i = begin; i < end; ++i) {
    if (isBlank(points[i].value)) {
      std::size_t next = i;
      while (next < end && isBlank(points[next].value)) ++next;
      // Both neighbours exist because the ends were trimmed: i is above begin and next stays below
      // end.
      const bool between = writtenWithoutSpaces(points[i - 1].value) &&
                           writtenWithoutSpaces(points[next].value);
      if (!between) text += ' ';
      // The loop's own increment then lands on next.
      i = next - 1;
      continue;
    }
    text += points[i].bytes;
  }
  return text;
}

}  // namespace mirl
