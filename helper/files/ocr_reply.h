// Builds the reply of a text recognition: line entries, rounded decimals, the upright size.
#pragma once

#include <string>
#include <vector>

#include "bridge/json.h"
#include "platform/text_recognizer.h"

namespace mirl {

// `value` rounded to 4 decimals as the JSON number of exactly that decimal value: 0.95 rather
// than 0.9500 or 0.94999999999999996, and the integer 1 rather than 1.0.
Json decimalNumber(double value);

// The box of a line with its origin moved to the top-left corner, each edge rounded.
Json flippedBox(const NormalizedBox& box);

// Width and height of the picture once turned upright: swapped for the quarter-turn
// orientations 5 to 8.
struct PictureSize {
  int width = 0;
  int height = 0;
};
PictureSize uprightSize(int width, int height, int orientation);

// The reply's text, confidence, lineCount, lines, width, height and languages. Observations
// without a reading are skipped.
Json ocrReply(const std::vector<TextObservation>& observations, PictureSize upright,
              const std::vector<std::string>& languages);

}  // namespace mirl
