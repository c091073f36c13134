/*
 * Puts three thin services in front of the picture module; each looks up the real backend on every
 * call, so the shared library is opened only when the first picture call arrives. Services made
 * together share one PictureModule, and so one load: services() runs load() under its lock, then
 * hands out the backends or throws the recorded reason. The shared_ptr in each wrapper keeps the
 * module object, and the backends it holds, alive for as long as a wrapper is.
 */
#include "platform/linux/pictures/loaded_pictures.h"

#include <dlfcn.h>

#include <stdexcept>
#include <system_error>

#include "platform/linux/pictures/picture_module.h"

namespace mirl {
namespace fs = std::filesystem;
namespace {

class LoadedImageLoader final : public ImageLoader {
 public:
  explicit LoadedImageLoader(std::shared_ptr<PictureModule> module) : module_(std::move(module)) {}
  std::optional<DecodedImage> loadFile(const fs::path& path) const override { return real().loadFile(path); }
  std::optional<ImageSize> probe(std::span<const std::uint8_t> data) const override { return real().probe(data); }
  std::optional<Bitmap> decode(std::span<const std::uint8_t> data) const override { return real().decode(data); }
  PdfOpening openPdf(const fs::path& path) const override { return real().openPdf(path); }
  std::optional<ImageSize> probeFile(const fs::path& path) const override { return real().probeFile(path); }

 private:
  // Needs no null check, as load() refuses a module that leaves out a backend. The reference
  // outlives the lock in services() because services_ is written only during the first attempt.
  const ImageLoader& real() const { return *module_->services().images; }
  std::shared_ptr<PictureModule> module_;
};

class LoadedTextRecognizer final : public TextRecognizer {
 public:
  explicit LoadedTextRecognizer(std::shared_ptr<PictureModule> module) : module_(std::move(module)) {}
  std::vector<std::string> supportedLanguages() const override { return real().supportedLanguages(); }
  std::vector<TextObservation> recognize(Bitmap bitmap, int orientation,
                                         const std::vector<std::string>& languages) const override {
    return real().recognize(std::move(bitmap), orientation, languages);
  }

 private:
  const TextRecognizer& real() const { return *module_->services().text; }
  std::shared_ptr<PictureModule> module_;
};

class LoadedIconService final : public IconService {
 public:
  explicit LoadedIconService(std::shared_ptr<PictureModule> module) : module_(std::move(module)) {}
  bool exists(const std::string& path) override { return real().exists(path); }
  std::optional<std::string> drawPng(const std::string& path, int size) override {
    return real().drawPng(path, size);
  }

 private:
  IconService& real() const { return *module_->services().icons; }
  std::shared_ptr<PictureModule> module_;
};

std::string dlerrorText() {
  // dlerror() returns null when no error is pending, and a std::string must not be built from
  // null.
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

// unique_ptr skips its deleter for a null handle, so a failed dlopen never gets here.
void PictureModule::Unload::operator()(void* handle) const { ::dlclose(handle); }

PictureModule::PictureModule(std::vector<fs::path> candidates) : candidates_(std::move(candidates)) {}

PictureModule::~PictureModule() = default;

const PictureServices& PictureModule::services() {
  const std::lock_guard guard(lock_);
  if (!tried_) {
    tried_ = true;
    try {
      load();
    } catch (const std::exception& failure) {
      // The text is copied first, since the exception may come from the module's own code; then
      // the backends go before the handle, as in destruction.
      failure_ = failure.what();
      services_ = {};
      handle_.reset();
    }
  }
  if (!failure_.empty()) throw std::runtime_error("The picture libraries could not be loaded: " + failure_);
  return services_;
}

void PictureModule::load() {
  const fs::path* found = nullptr;
  for (const fs::path& candidate : candidates_) {
    std::error_code error;
    // With an error code, a path that cannot be examined counts as absent instead of throwing. The
    // first regular file wins: if it then fails to load, later candidates are not tried.
    if (fs::is_regular_file(candidate, error)) {
      found = &candidate;
      break;
    }
  }
  if (found == nullptr) {
    std::string looked;
    for (const fs::path& candidate : candidates_) looked += (looked.empty() ? "" : ", ") + candidate.string();
    throw std::runtime_error(std::string(pictureModuleName) + " is missing (looked for " + looked + ")");
  }
  // libvips and GTK cannot be unloaded once started: the module stays mapped for the process.
  handle_.reset(::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  // RTLD_NOW makes an unresolved function fail here and not in the middle of a later call.
  if (!handle_) throw std::runtime_error(dlerrorText());
  const auto entry = reinterpret_cast<PictureModuleEntry>(::dlsym(handle_.get(), pictureModuleEntryName));
  if (entry == nullptr) throw std::runtime_error(found->string() + " has no " + pictureModuleEntryName);
  // Filled locally and moved into services_ only when complete, so a half-made set is never kept.
  PictureServices made;
  entry(made);
  if (!made.images || !made.text || !made.icons) throw std::runtime_error(found->string() + " made no backends");
  services_ = std::move(made);
}

std::vector<fs::path> pictureModulePaths() {
  std::error_code error;
  // The link names the running program's file whatever the working directory: /opt/x/bin/prog
  // gives /opt/x/bin first, then /opt/x/lib/mirl-mac-helper.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = program.parent_path();
  return {folder / pictureModuleName, folder.parent_path() / "lib" / "mirl-mac-helper" / pictureModuleName};
}

PictureServices loadedPictureServices(std::shared_ptr<PictureModule> module) {
  return {std::make_shared<LoadedImageLoader>(module), std::make_shared<LoadedTextRecognizer>(module),
          std::make_shared<LoadedIconService>(module)};
}

// Each call makes a PictureModule with a load attempt of its own.
PictureServices pictureServices() { return loadedPictureServices(std::make_shared<PictureModule>(pictureModulePaths())); }

}  // namespace mirl
