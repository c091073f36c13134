// Changes of calendar item files made in this helper's turn, their failures told as the store's
// refusals: shared by the event and the reminder side of the store.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/event_store.h"
#include "platform/linux/file_io/checked_files.h"

namespace mirl::calendar_tree {

// Removes an item file read in this turn; `item` names what it holds ("event", "reminder").
inline void removeItemFile(CheckedFiles& files, const std::filesystem::path& file, const char* item) {
  try {
    files.remove(file);
  } catch (const FileMovedOn&) {
    throw;
  } catch (const std::exception& failure) {
    throw StoreRefusal(std::string("The ") + item + " could not be removed: " + failure.what());
  }
}

// Runs one change of item files in this helper's turn, again on the file as it is now whenever
// another program changed it between the read and the write; `failure` is the refusal when the
// file keeps changing.
template <typename Change>
auto inTurn(const std::filesystem::path& lockFile, const char* failure, Change change) {
  try {
    return changeInTurn(lockFile, change);
  } catch (const FileMovedOn&) {
    throw StoreRefusal(failure);
  }
}

}  // namespace mirl::calendar_tree
