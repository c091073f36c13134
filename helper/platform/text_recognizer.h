// Finds the lines of text in a bitmap, the accurate way, with language correction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/image_loader.h"

namespace mirl {

// A box as a fraction of the upright picture's width and height, origin at the bottom-left
// corner (the recognizer's convention; callers flip it for a top-left origin).
struct NormalizedBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct TextCandidate {
  std::string text;
  float confidence = 0;  // 0 to 1
};

// One recognised line. `best` is absent when the recognizer found the line but no reading of it.
struct TextObservation {
  std::optional<TextCandidate> best;
  NormalizedBox box;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The recognizer's languages as BCP-47 codes, in its order of preference; throws
  // std::runtime_error when they cannot be listed.
  virtual std::vector<std::string> supportedLanguages() const = 0;
  // Turns `bitmap` upright by `orientation` (1 to 8) and recognises it with `languages` (codes
  // from supportedLanguages, most preferred first). Lines come in reading order. Throws
  // std::runtime_error when recognition fails. The bitmap is taken so that its pixels can be
  // let go as soon as the recognizer holds a copy of its own.
  virtual std::vector<TextObservation> recognize(Bitmap bitmap, int orientation,
                                                 const std::vector<std::string>& languages) const = 0;
};

}  // namespace mirl
