// Cleans the text Tesseract gives for one line into the form a reader expects.
#pragma once

#include <string>
#include <string_view>

namespace mirl {

// Drops the trailing line break and surrounding blanks, and the blanks Tesseract puts between
// Chinese or Japanese characters (those scripts write no spaces between words); blanks next to
// Latin letters, digits or Hangul stay.
std::string ocrLineText(std::string_view raw);

}  // namespace mirl
