// Which D-Bus service implements one of the desktop portal's backend interfaces, found the way
// the portal frontend (xdg-desktop-portal) finds it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// Where the portal frontend looks.
struct PortalSearch {
  std::filesystem::path portalsFolder;               // the *.portal files
  std::vector<std::filesystem::path> configFolders;  // each holding portals.conf, <desktop>-portals.conf
  std::vector<std::string> desktops;                 // XDG_CURRENT_DESKTOP, lower case, in order

  // XDG_DESKTOP_PORTAL_DIR (else /usr/share/xdg-desktop-portal/portals), the
  // xdg-desktop-portal folders of XDG_CONFIG_HOME, XDG_CONFIG_DIRS, /etc, XDG_DATA_HOME and
  // XDG_DATA_DIRS (with their defaults), and XDG_CURRENT_DESKTOP.
  static PortalSearch fromEnvironment();
};

// The bus name of the backend serving `interface`:
// - the first configuration file found (a current desktop's own in any folder before any
//   portals.conf) names the portals to use for the interface, or by "default"; "*" takes any,
//   "none" none;
// - with no configuration, the portal whose UseIn lists a current desktop (in any case; the
//   first desktop that has one);
// - otherwise the first portal, in order of file name, that declares the interface.
// Absent when none serves it.
std::optional<std::string> portalBackendFor(const std::string& interface, const PortalSearch& search);

}  // namespace mirl
