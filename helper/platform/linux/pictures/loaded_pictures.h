// Picture services whose backends are loaded from the picture module on first use.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/pictures/picture_services.h"

namespace mirl {

// Loads the picture module on the first call that needs it and keeps it while it lives. A
// module that could not be loaded is not tried again: every later use throws the same
// std::runtime_error, saying why.
class PictureModule {
 public:
  // `candidates`: where the module may be, in the order they are tried.
  explicit PictureModule(std::vector<std::filesystem::path> candidates);
  ~PictureModule();
  PictureModule(const PictureModule&) = delete;
  PictureModule& operator=(const PictureModule&) = delete;

  // The module's backends; throws std::runtime_error when it cannot be loaded.
  const PictureServices& services();

 private:
  struct Unload {
    void operator()(void* handle) const;
  };
  void load();

  const std::vector<std::filesystem::path> candidates_;
  std::mutex lock_;
  bool tried_ = false;
  std::string failure_;
  std::unique_ptr<void, Unload> handle_;
  PictureServices services_;  // made by the module's code: let go before it is
};

// Where the program looks for the module: beside its own file, then in ../lib/mirl-mac-helper
// beside the folder of its file.
std::vector<std::filesystem::path> pictureModulePaths();

// Services that hand every call to the module's, loading it on first use.
PictureServices loadedPictureServices(std::shared_ptr<PictureModule> module);

}  // namespace mirl
