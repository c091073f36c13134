// User-perceived characters (grapheme clusters) of UTF-8 text, for cutting and folding text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The byte offset at which each character ends, in order. Bytes that are not valid UTF-8
// count as one character each.
std::vector<std::size_t> characterEnds(std::string_view text);

// The first `count` characters of `text`; `cut` tells whether anything was left out.
std::string firstCharacters(std::string_view text, std::size_t count, bool& cut);

}  // namespace mirl
