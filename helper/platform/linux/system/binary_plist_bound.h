// A check of a binary property list's shape before a parser that copies shared objects sees it.
#pragma once

#include <cstddef>
#include <string_view>

namespace mirl {

// libplist builds a fresh copy of an object for every reference to it, so a list of a few
// hundred bytes whose arrays refer to each other twice over grows to billions of nodes.
// False when `bytes` are a binary property list ("bplist00") whose tree, copied so, would have
// more than `maxNodes` nodes, or whose objects refer in a circle, or whose trailer, offsets
// or references point outside it. True for any other text: other forms hold no references.
bool binaryPlistWithinBound(std::string_view bytes, std::size_t maxNodes);

}  // namespace mirl
