// Parsed item files kept between reads and checked against the file on every read, so that a
// listing parses only the files that changed since the last one.
#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/event_items.h"

namespace mirl::event_items {

class ItemCache {
 public:
  // The digest of the file as it is now; null when it is not an event item (or unreadable).
  // The file is read and parsed again whenever its size, change time or inode differ from the
  // time it was last parsed, so every call sees the file's current content.
  std::shared_ptr<const ItemDigest> digestOf(const std::filesystem::path& file, const ical::ItemContext& context);

  // Forgets every file not in `paths` (files gone from the tree).
  void retainOnly(const std::unordered_set<std::string>& paths);

 private:
  struct Stamp {
    off_t size = 0;
    long long seconds = 0;
    long nanoseconds = 0;
    ino_t inode = 0;
    dev_t device = 0;
    std::string calendarId;
    std::string ownerAddress;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const ItemDigest> digest;
  };
  // Several threads read one listing's files at once: each shard has its own lock.
  struct Shard {
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
  };
  Shard& shardOf(const std::string& key);
  std::array<Shard, 64> shards_;
};

}  // namespace mirl::event_items
