// The operating-system services the method groups use, built once at start-up and handed to them.
#pragma once

#include <filesystem>
#include <memory>

#include "bridge/main_queue.h"
#include "platform/image_loader.h"
#include "platform/text_recognizer.h"

namespace mirl {

// Method groups reach the system only through what this holds, so tests can build one over a
// temporary data root or with in-memory fakes of single services. Each service is an interface
// in platform/ with its backend in platform/linux/.
struct Platform {
  std::filesystem::path dataRoot;
  std::shared_ptr<MainQueue> mainQueue = std::make_shared<MainQueue>();
  std::shared_ptr<ImageLoader> imageLoader;
  std::shared_ptr<TextRecognizer> textRecognizer;
};

}  // namespace mirl
