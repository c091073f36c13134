// Icons of files as the desktop shows them, drawn as square PNG images.
#pragma once

#include <optional>
#include <string>

namespace mirl {

class IconService {
 public:
  virtual ~IconService() = default;

  // Whether anything (file, folder, link target) exists at the path.
  virtual bool exists(const std::string& path) = 0;

  // The file's icon drawn into a size × size RGBA bitmap and encoded as PNG; absent when the
  // icon, bitmap or PNG cannot be made. Must run on the main queue, where drawing is done.
  virtual std::optional<std::string> drawPng(const std::string& path, int size) = 0;
};

}  // namespace mirl
