// Parsed item files kept between reads and checked against the file's stamp, so that a listing
// parses only the files that changed since the last one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/file_io/stamped_file_cache.h"

namespace mirl::event_items {

// One item of a file as the cache keeps it: which one it is, its identifier and its digest.
struct FileItem {
  ItemKey key;
  std::string itemId;
  ItemDigest digest;
};
// The items of one file, its first item first.
using FileItems = std::vector<FileItem>;

class ItemCache {
 public:
  // The items of the file as it is now; null when it holds no event (or is unreadable).
  // The file is read and parsed again whenever its size, change time or inode differ from the
  // time it was last parsed, so every call sees the file's current content; and whenever
  // `localClock` (localClockIdentity) differs, since days and floating times in the digest are
  // instants on the clock it was parsed under.
  std::shared_ptr<const FileItems> digestsOf(const std::filesystem::path& file, const ical::ItemContext& context,
                                             const std::string& localClock);
  // The same, for a file whose stamp the caller took (when its folder last changed): the file is
  // read again only when that stamp differs from the one it was parsed under.
  std::shared_ptr<const FileItems> digestsOf(const std::filesystem::path& file, const FileStamp& seen,
                                             const ical::ItemContext& context, const std::string& localClock);

  // Forgets every file not in `paths` (files gone from the tree).
  void retainOnly(const std::unordered_set<std::string>& paths);

 private:
  StampedFileCache<std::shared_ptr<const FileItems>> cache_;
};

}  // namespace mirl::event_items
