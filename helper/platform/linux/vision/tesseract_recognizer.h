// Text recognition with Tesseract's LSTM engine and the language data installed on this machine.
#pragma once

#include <filesystem>

#include "platform/text_recognizer.h"

namespace mirl {

class TesseractRecognizer : public TextRecognizer {
 public:
  // `tessdata` is the folder holding the "<language>.traineddata" files.
  explicit TesseractRecognizer(std::filesystem::path tessdata);
  std::vector<std::string> supportedLanguages() const override;
  std::vector<TextObservation> recognize(Bitmap bitmap, int orientation,
                                         const std::vector<std::string>& languages) const override;

 private:
  std::filesystem::path tessdata_;
};

// Where Tesseract looks for its data: $TESSDATA_PREFIX when set, as Tesseract itself does,
// else the folder Debian's language packs install into.
std::filesystem::path defaultTessdata();

}  // namespace mirl
