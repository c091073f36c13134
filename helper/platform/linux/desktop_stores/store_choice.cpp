/*
 * Decides which backend serves the stores by asking from the most explicit sign to the least: a
 * setting, then data already in the trees, then what the desktop offers. The first sign that
 * answers ends the search and supplies the reason text. edsReachable is called only when all the
 * earlier signs are silent.
 */
#include "platform/linux/desktop_stores/store_choice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/linux/calendar_store/vdirsyncer_config.h"

namespace mirl {
namespace fs = std::filesystem;

namespace {

std::optional<StoreBackend> namedInFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  // With exceptions turned off, broken JSON gives a discarded value that is not an object, so it
  // counts as naming nothing, as do a missing key and an unknown word.
  const nlohmann::json setting = nlohmann::json::parse(in, nullptr, false);
  if (!setting.is_object() || !setting.contains("backend") || !setting["backend"].is_string()) return std::nullopt;
  return storeBackendNamed(setting["backend"].get<std::string>());
}

// Whether a folder of the tree, at `depth` below `root`, holds a file ending in `extension`:
// calendars/<account>/<calendar>/*.ics, contacts/<book>/*.vcf.
bool holdsItems(const fs::path& root, int depth, const std::string& extension) {
  // Entries directly in `root` have depth 0, so calendars/<account>/<calendar>/x.ics is found at
  // depth 2 and contacts/<book>/x.vcf at depth 1. A missing root sets `error` and gives false.
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it.depth() > depth) {
      it.disable_recursion_pending();
      continue;
    }
    if (it.depth() == depth && it->path().extension() == extension && it->is_regular_file(error)) return true;
    // Stops the walk from going into folders at the item level, where nothing deeper could count.
    if (it.depth() == depth) it.disable_recursion_pending();
  }
  return false;
}

bool inside(const fs::path& folder, const fs::path& tree) {
  std::error_code error;
  const fs::path a = fs::weakly_canonical(folder, error);
  const fs::path b = fs::weakly_canonical(tree, error);
  // Compares whole path components, so "calendars/home" is inside "calendars" but "calendars2" is
  // not. The tree itself counts as inside.
  const auto [end, ignored] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
  return end == b.end();
}

bool syncedByVdirsyncer(const fs::path& dataRoot) {
  for (const auto& synced : vdirsyncer::currentSyncedFolders()) {
    if (inside(synced.path, dataRoot / "calendars") || inside(synced.path, dataRoot / "contacts")) return true;
  }
  return false;
}

}  // namespace

std::optional<StoreBackend> storeBackendNamed(std::string_view word) {
  if (word == "vdir") return StoreBackend::vdir;
  if (word == "eds") return StoreBackend::eds;
  return std::nullopt;
}

StoreChoice chooseStores(const fs::path& dataRoot, const std::function<bool()>& edsReachable) {
  if (const char* named = std::getenv(storeBackendVariable); named != nullptr) {
    // An unknown word in the variable is passed over, and the file is asked next.
    if (auto backend = storeBackendNamed(named)) return {*backend, std::string(storeBackendVariable) + " names it"};
  }
  if (auto backend = namedInFile(dataRoot / storeBackendFile)) return {*backend, std::string(storeBackendFile) + " names it"};
  if (holdsItems(dataRoot / "calendars", 2, ".ics") || holdsItems(dataRoot / "contacts", 1, ".vcf")) {
    return {StoreBackend::vdir, "the vdir trees hold calendars or contacts"};
  }
  if (syncedByVdirsyncer(dataRoot)) return {StoreBackend::vdir, "vdirsyncer syncs the vdir trees"};
  if (edsReachable()) return {StoreBackend::eds, "evolution-data-server is on the session bus"};
  return {StoreBackend::vdir, "evolution-data-server cannot be reached"};
}

}  // namespace mirl
