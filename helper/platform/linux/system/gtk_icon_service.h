// File icons: the content type from GIO, the icon from the freedesktop theme, PNG from libvips.
#pragma once

#include <string>

#include "platform/icon_service.h"

namespace mirl {

// Looks icons up in `themeName` (Adwaita, which Debian's adwaita-icon-theme installs) through
// GTK's icon-theme lookup, which follows the theme's inheritance and size rules, then scales
// the file (PNG or SVG) into the square, centred and transparent around it.
class GtkIconService final : public IconService {
 public:
  explicit GtkIconService(std::string themeName = "Adwaita");

  bool exists(const std::string& path) override;
  std::optional<std::string> drawPng(const std::string& path, int size) override;

 private:
  std::string themeName_;
};

}  // namespace mirl
