/*
 * Walks UTF-8 text codepoint by codepoint with utf8proc and notes where each grapheme cluster
 * ends; firstCharacters then cuts at one of those offsets, so that no cluster is split.
 */
#include "calendar/characters.h"

#include <utf8proc.h>

namespace mirl {

std::vector<std::size_t> characterEnds(std::string_view text) {
  std::vector<std::size_t> ends;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  utf8proc_ssize_t at = 0;
  while (at < size) {
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + at, size - at, &codepoint);
    if (length <= 0) {  // not UTF-8: this byte stands alone
      // Closes the cluster still open before the bad byte: "a", 0xFF, "b" gives the ends 1, 2, 3.
      if (previous >= 0) ends.push_back(static_cast<std::size_t>(at));
      ends.push_back(static_cast<std::size_t>(at + 1));
      previous = -1;
      state = 0;
      ++at;
      continue;
    }
    // A break lies before `codepoint`, so `at` is the end of the previous cluster.
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
      ends.push_back(static_cast<std::size_t>(at));
    }
    previous = codepoint;
    at += length;
  }
  // The last cluster has no break after it; empty text gives no ends.
  if (previous >= 0) ends.push_back(static_cast<std::size_t>(size));
  return ends;
}

std::string firstCharacters(std::string_view text, std::size_t count, bool& cut) {
  // A character is at least a byte: text no longer than `count` bytes is kept whole.
  cut = false;
  if (text.size() <= count) return std::string(text);
  const std::vector<std::size_t> ends = characterEnds(text);
  cut = ends.size() > count;
  if (!cut) return std::string(text);
  // Without the zero case, count - 1 would wrap around.
  return std::string(text.substr(0, count == 0 ? 0 : ends[count - 1]));
}

}  // namespace mirl
