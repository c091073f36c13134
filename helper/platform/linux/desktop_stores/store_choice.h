// Which stores serve the calendars, reminders and contacts: the vdir trees in the data root, or
// the desktop's own (evolution-data-server).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

enum class StoreBackend { vdir, eds };

struct StoreChoice {
  StoreBackend backend = StoreBackend::vdir;
  std::string reason;  // why, for the log and for people asking which serves
};

// The variable and the data-root file that name a backend ("vdir" or "eds").
inline constexpr const char* storeBackendVariable = "MIRL_DESKTOP_STORES";
inline constexpr const char* storeBackendFile = "stores.json";

// The backend a word names; absent for any other word.
std::optional<StoreBackend> storeBackendNamed(std::string_view word);

// Decided once, when the helper starts, so that every request of a run sees the same store (nothing
// is ever copied between the two):
// 1. $MIRL_DESKTOP_STORES, else {"backend": ...} in <data root>/stores.json, when either names one;
// 2. the vdir trees when they already hold the person's data: a calendar or address book folder
//    with items, or a vdirsyncer configuration that syncs a folder of them;
// 3. the desktop's data server when `edsReachable` says its registry is on the session bus or
//    the bus can start it;
// 4. else the vdir trees.
StoreChoice chooseStores(const std::filesystem::path& dataRoot, const std::function<bool()>& edsReachable);

}  // namespace mirl
