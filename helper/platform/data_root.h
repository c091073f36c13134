// Where the helper's platform stand-ins keep their data: $XDG_DATA_HOME/mirl.
#pragma once

#include <filesystem>

namespace mirl {

// $XDG_DATA_HOME/mirl when that variable holds an absolute path, else ~/.local/share/mirl
// (the home from $HOME, else the password database). Nothing is created here.
std::filesystem::path defaultDataRoot();

}  // namespace mirl
