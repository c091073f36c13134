/*
 * Finds the bus name of the service behind a portal interface from key files on disk and the
 * environment. fromEnvironment() builds the ordered folder and desktop lists; portalBackendFor()
 * then loads the portal descriptions and applies the first configuration file found, or matches by
 * desktop and file name when there is none. Order carries the meaning throughout: the first match
 * wins at each step. Nothing is cached, so each lookup reads the files again.
 */
#include "platform/linux/privacy/portal_backend.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace mirl {
namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileFree>;

struct Portal {
  std::string name;  // the file's name without ".portal"
  std::string busName;
  std::vector<std::string> interfaces;
  std::vector<std::string> useIn;

  bool serves(const std::string& interface) const {
    return std::find(interfaces.begin(), interfaces.end(), interface) != interfaces.end();
  }
};

// A missing group or key gives a null list and a count of 0, so the loop is skipped and g_strfreev
// accepts the null. Empty items are dropped: "a;;b" gives a and b.
std::vector<std::string> listOf(GKeyFile* file, const char* group, const char* key) {
  std::vector<std::string> items;
  gsize count = 0;
  gchar** values = g_key_file_get_string_list(file, group, key, &count, nullptr);
  for (gsize i = 0; i < count; ++i)
    if (values[i][0] != '\0') items.emplace_back(values[i]);
  g_strfreev(values);
  return items;
}

// Null both for an absent file and for one that does not parse, so callers simply move on to the
// next candidate.
KeyFilePtr loadKeyFile(const std::filesystem::path& path) {
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return nullptr;
  return file;
}

std::vector<Portal> portalsIn(const std::filesystem::path& folder) {
  std::vector<Portal> portals;
  std::error_code missing;
  // With the error code passed, a folder that cannot be opened yields an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    if (entry.path().extension() != ".portal") continue;
    const KeyFilePtr file = loadKeyFile(entry.path());
    if (!file) continue;
    gchar* busName = g_key_file_get_string(file.get(), "portal", "DBusName", nullptr);
    // A description without a bus name could never be answered with, so it is left out.
    if (busName == nullptr) continue;
    // For "gtk.portal" the name is "gtk", which is what configuration files refer to. The bus name
    // is copied here, before the GLib string is freed.
    Portal portal{entry.path().stem().string(), busName, listOf(file.get(), "portal", "Interfaces"),
                  listOf(file.get(), "portal", "UseIn")};
    g_free(busName);
    portals.push_back(std::move(portal));
  }
  // Directory order is unspecified; sorting makes "*" and the last fallback pick the same portal
  // each time.
  std::sort(portals.begin(), portals.end(), [](const Portal& a, const Portal& b) { return a.name < b.name; });
  return portals;
}

// The first configuration file found: a current desktop's own, else portals.conf.
KeyFilePtr configurationFile(const PortalSearch& search) {
  // Folders outrank desktops: with desktops ubuntu and gnome, gnome-portals.conf in the first
  // folder beats ubuntu-portals.conf in the second.
  for (const auto& folder : search.configFolders) {
    for (const std::string& desktop : search.desktops) {
      if (KeyFilePtr file = loadKeyFile(folder / (desktop + "-portals.conf"))) return file;
    }
  }
  for (const auto& folder : search.configFolders) {
    if (KeyFilePtr file = loadKeyFile(folder / "portals.conf")) return file;
  }
  return nullptr;
}

std::optional<std::string> configuredBackend(GKeyFile* config, const std::string& interface,
                                             const std::vector<Portal>& portals) {
  std::vector<std::string> wanted = listOf(config, "preferred", interface.c_str());
  // The default applies only when the interface has no list of its own, not when the portals
  // listed there fail to serve it.
  if (wanted.empty()) wanted = listOf(config, "preferred", "default");
  for (const std::string& name : wanted) {
    // Ends the search at its position: in "gtk;none;kde" gtk is still tried, kde never.
    if (name == "none") return std::nullopt;
    for (const Portal& portal : portals) {
      if ((name == "*" || name == portal.name) && portal.serves(interface)) return portal.busName;
    }
  }
  return std::nullopt;
}

// A variable set to an empty string counts as unset. Empty items are skipped, so "/a::/b" gives /a
// and /b.
std::vector<std::filesystem::path> pathList(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::istringstream items(value != nullptr && *value != '\0' ? value : fallback);
  std::vector<std::filesystem::path> paths;
  for (std::string item; std::getline(items, item, ':');)
    if (!item.empty()) paths.emplace_back(item);
  return paths;
}

std::filesystem::path homeFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  const char* home = std::getenv("HOME");
  // Without HOME the folder hangs off the root, as in "/.config".
  return std::filesystem::path(home != nullptr ? home : "/") / underHome;
}

}  // namespace

PortalSearch PortalSearch::fromEnvironment() {
  PortalSearch search;
  const char* portalDir = std::getenv("XDG_DESKTOP_PORTAL_DIR");
  search.portalsFolder = portalDir != nullptr && *portalDir != '\0'
                             ? std::filesystem::path(portalDir)
                             : std::filesystem::path("/usr/share/xdg-desktop-portal/portals");
  // The order of bases is the search order, so the user's own configuration folder must stay
  // first.
  std::vector<std::filesystem::path> bases{homeFolder("XDG_CONFIG_HOME", ".config")};
  for (auto& path : pathList("XDG_CONFIG_DIRS", "/etc/xdg")) bases.push_back(std::move(path));
  bases.emplace_back("/etc");
  bases.push_back(homeFolder("XDG_DATA_HOME", ".local/share"));
  for (auto& path : pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) bases.push_back(std::move(path));
  for (const auto& base : bases) search.configFolders.push_back(base / "xdg-desktop-portal");
  if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
    std::istringstream items(desktops);
    for (std::string desktop; std::getline(items, desktop, ':');) {
      if (desktop.empty()) continue;
      // The names become part of file names in configurationFile(), so "ubuntu:GNOME" is kept as
      // ubuntu, then gnome.
      std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                     [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
      search.desktops.push_back(desktop);
    }
  }
  return search;
}

std::optional<std::string> portalBackendFor(const std::string& interface, const PortalSearch& search) {
  const std::vector<Portal> portals = portalsIn(search.portalsFolder);
  // A configuration that loads is final: if it names no serving portal the result is absent, and
  // the matching below is not tried.
  if (const KeyFilePtr config = configurationFile(search)) return configuredBackend(config.get(), interface, portals);
  for (const std::string& desktop : search.desktops) {
    for (const Portal& portal : portals) {
      const bool usedHere = std::any_of(portal.useIn.begin(), portal.useIn.end(), [&](const std::string& name) {
        // The desktops are already lower case while UseIn is kept as written, hence the comparison
        // without case.
        return g_ascii_strcasecmp(name.c_str(), desktop.c_str()) == 0;
      });
      if (usedHere && portal.serves(interface)) return portal.busName;
    }
  }
  for (const Portal& portal : portals)
    if (portal.serves(interface)) return portal.busName;
  return std::nullopt;
}

}  // namespace mirl
