#include "files/text_recognition_methods.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "bridge/helper_error.h"
#include "bridge/request_threads.h"
#include "bridge/usable_cores.h"
#include "files/image_preparation.h"
#include "files/ocr_languages.h"
#include "files/ocr_reply.h"

namespace mirl {
namespace {

std::vector<std::string> requestedLanguages(const Params& params) {
  std::optional<std::vector<std::string>> languages = params.strings("languages");
  if (!languages || languages->empty()) return defaultOcrLanguages();
  return *languages;
}

}  // namespace

Json recognizeText(const Params& params, const ImageLoader& loader,
                   const TextRecognizer& recognizer, PixelBudget& budget) {
  const std::int64_t page = params.integer("page").value_or(1);
  const std::optional<std::string> sticker = params.string("sticker");
  const std::string path = sticker ? std::string() : params.string("path").value_or("");
  if (!sticker && path.empty()) throw invalidArgs("path is required");

  // Recognitions are paced by their own turns, one a usable core. A request waiting for its
  // turn, or recognising for seconds, stops counting against the request threads' limit (also
  // about one a core), so that ten pages sent at once do not keep a calendar listing asked
  // meanwhile waiting behind every one of them.
  const AwaitingOutside pacedByItsTurns;
  const PixelBudget::Turn turn(budget, pixelsToDecode(loader, sticker, path));
  PreparedPicture picture = sticker ? stickerImage(loader, *sticker) : loadImage(loader, path, page);
  const bool fromPdf = picture.pageCount.has_value();

  const std::vector<std::string> languages =
      resolveLanguages(requestedLanguages(params), recognizer.supportedLanguages());
  const auto size = uprightSize(picture.bitmap.width, picture.bitmap.height, picture.orientation);
  const std::vector<TextObservation> observations =
      recognizer.recognize(std::move(picture.bitmap), picture.orientation, languages);

  Json reply = ocrReply(observations, size, languages);
  if (fromPdf) {
    reply["page"] = page;
    reply["pageCount"] = *picture.pageCount;
  }
  return reply;
}

void registerTextRecognition(Router& router, Platform& platform) {
  std::shared_ptr<ImageLoader> loader = platform.imageLoader;
  std::shared_ptr<TextRecognizer> recognizer = platform.textRecognizer;
  if (!loader || !recognizer) {
    throw std::logic_error("registerTextRecognition needs an image loader and a text recognizer");
  }
  // Pixels decoded at once: about 450 MB at the peak of their recognitions. A picture larger
  // than that (up to the loader's 120 megapixels) runs alone. One recognition a core.
  auto budget = std::make_shared<PixelBudget>(100'000'000, usableCores());
  router.add("vision.ocr", [loader, recognizer, budget](const Params& params) -> std::optional<Json> {
    return recognizeText(params, *loader, *recognizer, *budget);
  });
}

}  // namespace mirl
