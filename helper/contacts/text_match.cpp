/*
 * Trims, folds and cuts UTF-8 text with utf8proc. eachCodePoint decodes the text and reports byte
 * ranges: trimmedText and firstCharacters use these to slice the original bytes, while lowerCased
 * and squash encode each code point anew. Folding of non-ASCII text and the width-blind comparison
 * go through mapped, which works on the whole string and falls back to lowerCased when utf8proc
 * rejects it.
 */
#include "contacts/text_match.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace mirl {
namespace {

// Calls `f(codePoint, begin, end)` for each code point; a broken byte reads as U+FFFD.
template <typename F>
void eachCodePoint(std::string_view text, F&& f) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &c);
    // An invalid sequence gives a negative length. Stepping over one byte guarantees progress, and
    // decoding resumes at the next byte.
    if (length <= 0) {
      c = 0xFFFD;
      length = 1;
    }
    f(static_cast<char32_t>(c), static_cast<std::size_t>(at), static_cast<std::size_t>(at + length));
    at += length;
  }
}

void append(std::string& out, char32_t c) {
  // Four bytes hold any UTF-8 code point. The encoder adds no terminator, so the returned length
  // decides how much is appended.
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string mapped(std::string_view text, int options) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                               static_cast<utf8proc_ssize_t>(text.size()), &result,
                                               static_cast<utf8proc_option_t>(options));
  // utf8proc allocates the result with malloc and leaves freeing it to the caller; the owner is
  // set up before the length check so that both returns release it.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(result, &std::free);
  // Invalid UTF-8 makes the mapping fail. lowerCased accepts it, putting U+FFFD for each broken
  // byte, so callers get comparable text instead of an error.
  if (length < 0) return lowerCased(text);
  return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool isWhiteOrBreak(char32_t c) {
  // Listed by hand because these are control characters or separators of other categories; Zs
  // covers the plain, no-break and ideographic spaces.
  if (c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029)
    return true;
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

std::string trimmedText(std::string_view text) {
  // `begin` at the text's size means no visible character yet. For " a b " the range becomes 1 to
  // 4, "a b"; for blank text `end` stays 0 and the result is empty.
  std::size_t begin = text.size(), end = 0;
  eachCodePoint(text, [&](char32_t c, std::size_t from, std::size_t to) {
    if (isWhiteOrBreak(c)) return;
    if (begin == text.size()) begin = from;
    end = to;
  });
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string lowerCased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  eachCodePoint(text, [&](char32_t c, std::size_t, std::size_t) {
    append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  });
  return out;
}

// Folds less than foldedText: "Li Lei" becomes "lilei", but diacritics and full-width forms stay.
std::string squash(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  eachCodePoint(text, [&](char32_t c, std::size_t, std::size_t) {
    if (!isWhiteOrBreak(c)) append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  });
  return out;
}

std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string foldedText(std::string_view text) {
  // A shortcut with the same result: in pure ASCII there are no marks or width forms, and case
  // folding is just A to Z.
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Compatibility decomposition folds full-width forms to their usual ones.
  return mapped(text, UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK);
}

bool containsFolded(std::string_view text, std::string_view foldedNeedle) {
  if (foldedNeedle.empty()) return false;
  return foldedText(text).find(foldedNeedle) != std::string::npos;
}

bool sameIgnoringCaseAndWidth(std::string_view a, std::string_view b) {
  // Without the mark-stripping option "é" and "e" differ, while "ＡＢ" and "ab" are equal.
  const int options = UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
  return mapped(a, options) == mapped(b, options);
}

// `cut` is set only when a further cluster begins, so text of exactly `count` characters is not
// cut. For "e" with a combining accent, then "ab", and a count of 2, the accent joins the first
// cluster, "a" is the second and "b" sets `cut`. A count of 0 gives empty text, cut unless the
// input was empty.
Cut firstCharacters(std::string_view text, std::size_t count) {
  std::size_t clusters = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_int32_t state = 0;
  Cut result;
  std::size_t endOfKept = 0;
  bool stop = false;
  eachCodePoint(text, [&](char32_t c, std::size_t from, std::size_t to) {
    // eachCodePoint has no early exit, so the remaining code points are passed over here.
    if (stop) return;
    const auto code = static_cast<utf8proc_int32_t>(c);
    // The first code point has no predecessor to compare with and opens a cluster. `state` must
    // persist between calls, as some breaks depend on more than two neighbours.
    const bool starts = previous < 0 || utf8proc_grapheme_break_stateful(previous, code, &state);
    previous = code;
    if (starts) {
      if (clusters == count) {
        result.cut = true;
        stop = true;
        return;
      }
      ++clusters;
    }
    (void)from;
    endOfKept = to;
  });
  result.text = std::string(text.substr(0, endOfKept));
  return result;
}

}  // namespace mirl
