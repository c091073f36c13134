// The access dialog's service is found among the portal files as the portal frontend finds it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "helper_process.h"
#include "platform/linux/privacy/portal_backend.h"

namespace mirl {
namespace {

// Checks portalBackendFor against one temporary folder of portal files, shared by a table of cases
// that differ in configuration files and desktop names. Each case gets a config folder of its own,
// and the lookup must return the bus name of the portal chosen for this interface, or nullopt. A
// matching configuration entry outranks the desktop match, which in turn outranks taking any
// portal that serves the interface.
constexpr const char* access = "org.freedesktop.impl.portal.Access";

struct PortalCase {
  std::string name;
  std::map<std::string, std::string> configs;  // file name → content, in the one config folder
  std::vector<std::string> desktops;
  // Empty when configuration rules a backend out: with "none" or the absent lxqt, gnome must not
  // step in although it serves the desktop.
  std::optional<std::string> expected;
};

TEST(PortalBackend, ConfigurationThenDesktopThenAnyPortalThatServes) {
  test::TempDir dir;
  const auto portals = dir.path() / "portals";
  std::filesystem::create_directories(portals);
  const auto portal = [&](const std::string& name, const std::string& interfaces, const std::string& useIn) {
    std::ofstream(portals / (name + ".portal"))
        << "[portal]\nDBusName=org.example." << name << "\nInterfaces=" << interfaces << "\nUseIn=" << useIn << "\n";
  };
  portal("gnome", std::string(access) + ";org.freedesktop.impl.portal.Screenshot;", "gnome");
  portal("gtk", std::string(access) + ";", "gnome;xfce");
  portal("kde", std::string(access) + ";", "KDE");
  // Lacks the access interface, so sway falls through to gnome, and "default=wlr;kde;" moves on to
  // kde.
  portal("wlr", "org.freedesktop.impl.portal.Screenshot;", "sway");
  // Sorts by name ahead of gnome, so the case without desktops would notice if this entry were
  // accepted.
  std::ofstream(portals / "broken.portal") << "[portal]\nInterfaces=" << access << ";\n";  // no bus name
  const std::vector<PortalCase> cases = {
      {"the desktop's own portal", {}, {"gnome"}, "org.example.gnome"},
      {"the second desktop of the list", {}, {"unity", "xfce"}, "org.example.gtk"},
      {"desktop names in any case", {}, {"kde"}, "org.example.kde"},
      {"no desktop: the first that serves", {}, {}, "org.example.gnome"},
      {"a desktop whose portal does not serve", {}, {"sway"}, "org.example.gnome"},
      {"portals.conf by interface", {{"portals.conf", "[preferred]\ndefault=gnome\n" + std::string(access) + "=gtk\n"}},
       {"gnome"}, "org.example.gtk"},
      {"portals.conf default skips one that does not serve",
       {{"portals.conf", "[preferred]\ndefault=wlr;kde;\n"}}, {"sway"}, "org.example.kde"},
      {"the desktop's own file before portals.conf",
       {{"portals.conf", "[preferred]\ndefault=kde\n"}, {"xfce-portals.conf", "[preferred]\ndefault=gtk\n"}},
       {"xfce"}, "org.example.gtk"},
      {"any", {{"portals.conf", "[preferred]\ndefault=*\n"}}, {"sway"}, "org.example.gnome"},
      {"none", {{"portals.conf", "[preferred]\ndefault=gtk\n" + std::string(access) + "=none\n"}}, {"gnome"},
       std::nullopt},
      {"a portal the folder does not have", {{"portals.conf", "[preferred]\ndefault=lxqt\n"}}, {"gnome"},
       std::nullopt},
  };
  for (const PortalCase& c : cases) {
    // The element's index names the folder (config-0, config-1), which keeps one case's files from
    // reaching the next; c must stay a reference for the subtraction to work.
    const auto config = dir.path() / ("config-" + std::to_string(&c - cases.data()));
    std::filesystem::create_directories(config);
    for (const auto& [file, content] : c.configs) std::ofstream(config / file) << content;
    // The nonexistent folder comes first, so a search that stopped there would miss the case's
    // configuration.
    EXPECT_EQ(portalBackendFor(access, PortalSearch{portals, {dir.path() / "missing", config}, c.desktops}),
              c.expected)
        << c.name;
  }
  EXPECT_EQ(portalBackendFor(access, PortalSearch{dir.path() / "no-portals", {}, {"gnome"}}), std::nullopt);
}

}  // namespace
}  // namespace mirl
