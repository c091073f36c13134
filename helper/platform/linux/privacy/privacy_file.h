// The privacy consent model: per-group states and scripted answers kept in a JSON file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/json.h"
#include "bridge/main_queue.h"
#include "platform/linux/file_io/checked_files.h"
#include "platform/linux/file_io/folder_watch.h"
#include "platform/linux/file_io/stamped_file_cache.h"
#include "platform/privacy_state.h"

namespace mirl {

// Looks at `path` on every call, so an edit takes effect on the next request; the parsed file is
// kept while its stamp (size, change time, inode) stays the same, and while the kernel reports
// no change in the file's folder the kept copy is answered without looking at the file again. A missing or unreadable file
// means every group is not determined. Asking applies the recorded answer only
// while a group is not determined (the platform asks once) and writes the new state back.
// The format is described in docs/data-root.md.
class PrivacyFile : public PrivacyState {
 public:
  // A file changed less than `settleTime` before it was read is read again next time: a second
  // edit within the file system's clock tick would leave its stamp as it was.
  PrivacyFile(std::filesystem::path path, std::shared_ptr<MainQueue> mainQueue,
              std::chrono::nanoseconds settleTime = std::chrono::seconds(1));

  AuthorizationState state(PrivacyKind kind) override;
  bool locationServicesEnabled() override;
  PrivacyReading reading() override;  // one look at the file
  int systemMajorVersion() override;
  std::string systemVersionText() override;
  std::vector<std::string> withheldContactKeys() override;
  std::optional<std::string> requestAccess(PrivacyKind kind) override;
  std::unique_ptr<LocationPermission> makeLocationPermission(
      std::function<void()> changed) override;

  // Applies the recorded answer for `kind` if it is still undetermined; true when the state
  // changed. Absent error on success, else why nothing could be applied.
  struct Outcome {
    std::optional<std::string> error;
    bool changed = false;
  };
  Outcome ask(PrivacyKind kind);

 private:
  // The file's content (an empty object when missing, unreadable, too deep or not a JSON
  // object) and what it says about each group.
  struct Loaded {
    Json content;
    PrivacyReading reading;
  };
  std::shared_ptr<const Loaded> load();
  static std::shared_ptr<const Loaded> loadedFrom(Json content);
  Outcome askOnce(CheckedFiles& files, PrivacyKind kind);

  struct Parsed {
    FileStamp stamp;
    std::shared_ptr<const Loaded> loaded;
    std::uint64_t heldAt = 0;  // the count of reported changes when its stamp was last seen to hold
    // A link's target changes out of the folder's sight: such a file is looked at every time.
    bool linked = false;
  };
  std::filesystem::path path_;
  std::shared_ptr<MainQueue> mainQueue_;
  std::chrono::nanoseconds settleTime_;
  std::mutex writing_;  // one read-modify-write at a time within the process
  std::mutex parsedLock_;  // also taken round each drain of the watch, so no reader skips a change
  FolderWatch folderWatch_;
  // Drains begun (read without the lock by each request as it comes) and the last one finished:
  // a request that finds a drain begun after it came has finished needs none of its own.
  std::atomic<std::uint64_t> drainsBegun_{0};
  std::uint64_t drainsDone_ = 0;
  std::uint64_t reportedChanges_ = 0;
  std::optional<Parsed> parsed_;
};

}  // namespace mirl
