/*
 * Picks the data folder from the environment, else from the user's home folder;
 * XDG_DATA_HOME=/data gives /data/mirl.
 */
#include "platform/data_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace mirl {
namespace {

std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A missing entry also returns 0 but leaves found null, so both are checked. The strings of
  // entry point into buffer; the returned path copies pw_dir before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  throw std::runtime_error("cannot tell the home folder: HOME is unset and uid " +
                           std::to_string(getuid()) + " has no password entry");
}

}  // namespace

std::filesystem::path defaultDataRoot() {
  // The XDG rules say a relative value is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "mirl";
  }
  return homeFolder() / ".local" / "share" / "mirl";
}

}  // namespace mirl
