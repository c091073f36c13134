#include "platform/linux/vision/tesseract_recognizer.h"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/linux/vision/bitmap_orientation.h"
#include "platform/linux/vision/c_locale_scope.h"
#include "platform/linux/vision/grey_bitmap.h"
#include "platform/linux/vision/ocr_line_text.h"
#include "platform/linux/vision/tesseract_languages.h"

namespace mirl {
namespace {

// Tesseract prints progress and warnings ("Estimating resolution as ...") through one
// process-wide debug file. Standard error carries only this program's own diagnostics, so that
// file is pointed at /dev/null once, when the first recognizer is made, before any recognition runs.
void quietTesseractOnce() {
  static const bool quiet = [] {
    CLocaleScope locale;
    tesseract::TessBaseAPI api;
    return api.SetVariable("debug_file", "/dev/null");
  }();
  (void)quiet;
}

// Tesseract parts its work out to OpenMP teams (a thread per LSTM gate, per stacked network),
// sized by the machine's cores, not by those this process may use. Recognitions already run a
// core each, side by side (the vision method gives one a turn per usable core), so a team of
// its own would only put several threads on each core and make every page slower. With no
// active parallel level allowed, every region Tesseract opens on this thread runs on this
// thread alone, whatever team size it asks for. The setting belongs to the calling thread.
void recogniseOnThisThreadOnly() { omp_set_max_active_levels(0); }

std::string tesseractLanguages(const std::vector<std::string>& codes) {
  std::string joined;
  for (const std::string& code : codes) {
    std::optional<std::string> name = tesseractLanguageName(code);
    if (!name) throw std::runtime_error("no Tesseract language data for " + code);
    if (!joined.empty()) joined += '+';
    joined += *name;
  }
  return joined;
}

TextObservation observationAt(const tesseract::ResultIterator& line, int width, int height) {
  TextObservation observation;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (line.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
    observation.box = {static_cast<double>(left) / width,
                       1.0 - static_cast<double>(bottom) / height,
                       static_cast<double>(right - left) / width,
                       static_cast<double>(bottom - top) / height};
  }
  std::unique_ptr<char[]> text(line.GetUTF8Text(tesseract::RIL_TEXTLINE));
  std::string reading = text ? ocrLineText(text.get()) : std::string();
  if (!reading.empty()) {
    const float confidence = line.Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
    observation.best = TextCandidate{std::move(reading), std::clamp(confidence, 0.0f, 1.0f)};
  }
  return observation;
}

}  // namespace

TesseractRecognizer::TesseractRecognizer(std::filesystem::path tessdata)
    : tessdata_(std::move(tessdata)) {
  quietTesseractOnce();
}

std::vector<std::string> TesseractRecognizer::supportedLanguages() const {
  return installedOcrLanguages(tessdata_);
}

std::vector<TextObservation> TesseractRecognizer::recognize(
    Bitmap bitmap, int orientation, const std::vector<std::string>& languages) const {
  // Tesseract would keep a colour picture at 4 bytes a pixel beside its grey copy (about
  // 11 bytes a pixel in all, over a gigabyte for 100 megapixels); it reads the grey one, so it
  // is handed that. An upright picture is read in place; a turned one is copied first.
  bitmap = greyBitmap(std::move(bitmap));
  Bitmap upright = orientation >= 2 && orientation <= 8 ? uprightBitmap(bitmap, orientation) : std::move(bitmap);
  bitmap = Bitmap{};
  const int width = upright.width;
  const int height = upright.height;
  if (width <= 0 || height <= 0) return {};
  const std::string names = tesseractLanguages(languages);

  CLocaleScope locale;
  recogniseOnThisThreadOnly();
  tesseract::TessBaseAPI api;
  // The LSTM engine with its dictionaries loaded: the accurate reading, with language correction.
  if (api.Init(tessdata_.c_str(), names.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw std::runtime_error("Tesseract could not load its language data " + names + " from " +
                             tessdata_.string());
  }
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(upright.pixels.data(), width, height, upright.channels, width * upright.channels);
  // Tesseract holds a copy of its own now; ours would only double the memory of a big picture.
  upright = Bitmap{};
  if (api.Recognize(nullptr) != 0) throw std::runtime_error("Tesseract could not read the picture");

  std::vector<TextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
  if (!line || line->Empty(tesseract::RIL_TEXTLINE)) return observations;
  do {
    observations.push_back(observationAt(*line, width, height));
  } while (line->Next(tesseract::RIL_TEXTLINE));
  return observations;
}

std::filesystem::path defaultTessdata() {
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

}  // namespace mirl
