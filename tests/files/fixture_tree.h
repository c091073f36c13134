// Builds small /proc and /sys look-alike trees in a temporary folder for the backend readers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "helper_process.h"

namespace mirl::test {

class FixtureTree {
 public:
  const std::filesystem::path& root() const { return dir_.path(); }

  // Writes `text` to root/relative, creating the folders on the way.
  void write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = dir_.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A symbolic link root/relative pointing at `target` (taken as it is).
  void link(const std::string& relative, const std::string& target) const {
    const std::filesystem::path file = dir_.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(target, file);
  }

 private:
  TempDir dir_;
};

}  // namespace mirl::test
