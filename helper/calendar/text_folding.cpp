/*
 * Reduces text with utf8proc to a form in which "É" and "e" are the same bytes. Plain comparison
 * or searching then works, provided both sides have gone through foldedForMatching.
 */
#include "calendar/text_folding.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace mirl {

std::string foldedForMatching(std::string_view text) {
  utf8proc_uint8_t* folded = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                      UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK);
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &folded, options);
  // utf8proc allocates the result with malloc, so free must release it. Taking ownership before
  // the length check frees it on either return, and free accepts a null pointer.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(folded, &std::free);
  if (length < 0) return std::string(text);
  return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(length));
}

bool sameIgnoringCaseAndMarks(std::string_view a, std::string_view b) {
  return foldedForMatching(a) == foldedForMatching(b);
}

}  // namespace mirl
