// Comparing titles the way a person does: ignoring case and diacritics, without a locale.
#pragma once

#include <string>
#include <string_view>

namespace mirl {

// Case-folded, marks stripped, composed; text that is not valid UTF-8 is returned unchanged.
std::string foldedForMatching(std::string_view text);

// True when the two texts are equal ignoring case and diacritics.
bool sameIgnoringCaseAndMarks(std::string_view a, std::string_view b);

}  // namespace mirl
