#include "files/text_recognition_methods.h"

#include <memory>
#include <stdexcept>

#include "bridge/helper_error.h"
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
                   const TextRecognizer& recognizer) {
  const std::int64_t page = params.integer("page").value_or(1);
  PreparedPicture picture;
  bool fromPdf = false;
  if (std::optional<std::string> sticker = params.string("sticker")) {
    picture = stickerImage(loader, *sticker);
  } else {
    std::optional<std::string> path = params.string("path");
    if (!path) throw invalidArgs("path is required");
    picture = loadImage(loader, *path, page);
    fromPdf = picture.pageCount.has_value();
  }

  const std::vector<std::string> languages =
      resolveLanguages(requestedLanguages(params), recognizer.supportedLanguages());
  const std::vector<TextObservation> observations =
      recognizer.recognize(picture.bitmap, picture.orientation, languages);

  Json reply = ocrReply(observations,
                        uprightSize(picture.bitmap.width, picture.bitmap.height, picture.orientation),
                        languages);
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
  router.add("vision.ocr", [loader, recognizer](const Params& params) -> std::optional<Json> {
    return recognizeText(params, *loader, *recognizer);
  });
}

}  // namespace mirl
