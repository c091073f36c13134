// Values worked out from files, kept between reads until the file or what they were read with changes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace mirl {

// A file whose change time is within this long of a look at it may change again within the same
// tick of its file system's clock and keep its stamp: whole seconds on ext3, FAT, exFAT, ext4
// with small inodes and many network and FUSE file systems, two seconds on FAT. A file system
// that keeps parts of seconds still takes them from a clock that ticks every few milliseconds.
inline constexpr std::chrono::seconds clockTickBound{2};
inline constexpr std::chrono::milliseconds fineClockTickBound{50};

// What identifies one state of a file: its size, change time and inode, plus the text of
// whatever else the cached value was worked out with (the calendar it sat in, say), and for a
// file whose stamp alone cannot be trusted (see ItemEntry) a hash of its bytes.
struct FileStamp {
  off_t size = 0;
  long long seconds = 0;
  long nanoseconds = 0;
  ino_t inode = 0;
  dev_t device = 0;
  std::string context;
  std::size_t contentHash = 0;
  bool operator==(const FileStamp&) const = default;

  // When the file last changed. A stamp taken within a tick of the file system's clock of that
  // moment may stay the same through a second change, so callers that keep what they read
  // trust it only once the file has been still for a while.
  std::chrono::system_clock::time_point changeTime() const {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
  }

  // Whether the file changed so shortly before `lookedAt` that a second change may keep this stamp.
  // A stamp without a part of a second is taken to come from a clock of whole seconds.
  bool recentAt(std::chrono::system_clock::time_point lookedAt) const {
    const auto tick = nanoseconds == 0 ? std::chrono::duration_cast<std::chrono::milliseconds>(clockTickBound)
                                       : fineClockTickBound;
    return lookedAt - changeTime() < tick;
  }

  // Absent when the file cannot be looked at.
  static std::optional<FileStamp> of(const std::filesystem::path& file, std::string context) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{info.st_size, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec,
                     info.st_ino, info.st_dev, std::move(context)};
  }
};

// Every read checks the stamp, so a caller always sees the file as it is now; only the parsing
// of unchanged files is saved. Several threads read one listing's files at once: the entries
// are spread over shards, each with its own lock.
template <typename Value>
class StampedFileCache {
 public:
  // The value kept for `key` when it was stored with this very stamp.
  std::optional<Value> find(const std::string& key, const FileStamp& stamp) {
    Shard& shard = shardOf(key);
    const std::lock_guard guard(shard.lock);
    const auto it = shard.entries.find(key);
    if (it == shard.entries.end() || !(it->second.stamp == stamp)) return std::nullopt;
    return it->second.value;
  }

  void store(const std::string& key, FileStamp stamp, Value value) {
    Shard& shard = shardOf(key);
    const std::lock_guard guard(shard.lock);
    if (shard.entries.insert_or_assign(key, Entry{std::move(stamp), std::move(value)}).second) ++size_;
  }

  // Forgets every key not in `keys` (files gone from the tree).
  void retainOnly(const std::unordered_set<std::string>& keys) {
    for (Shard& shard : shards_) {
      const std::lock_guard guard(shard.lock);
      size_ -= std::erase_if(shard.entries, [&keys](const auto& entry) { return !keys.contains(entry.first); });
    }
  }

  std::size_t size() const { return size_.load(); }

 private:
  struct Entry {
    FileStamp stamp;
    Value value;
  };
  struct Shard {
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
  };
  Shard& shardOf(const std::string& key) { return shards_[std::hash<std::string>{}(key) % shards_.size()]; }

  std::array<Shard, 64> shards_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace mirl
