/*
 * Serves digests of item files from a sharded map, parsing a file again when its stat data or the
 * calendar context differs from what was stored. A digest that owns its data is cached and shared;
 * one that refers to the parsed file is handed out together with that file and is not cached.
 */
#include "platform/linux/item_cache.h"

#include <sys/stat.h>

namespace mirl::event_items {

std::shared_ptr<const ItemDigest> ItemCache::digestOf(const std::filesystem::path& file,
                                                      const ical::ItemContext& context) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return nullptr;
  // Taken before the file is read, so content newer than the stamp is not filed under a newer
  // stamp.
  const Stamp stamp{info.st_size, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec,
                    info.st_ino, info.st_dev, context.calendarId, context.ownerAddress};
  const std::string key = file.string();
  Shard& shard = shardOf(key);
  {
    const std::lock_guard guard(shard.lock);
    const auto it = shard.entries.find(key);
    if (it != shard.entries.end() && it->second.stamp == stamp) return it->second.digest;
  }
  // Parsed without the shard's lock, so other keys are not held up; two threads may parse the same
  // file, and the later store wins.
  auto item = readItem(file, context);
  if (!item) return nullptr;
  auto made = std::make_shared<const ItemDigest>(digest(*item));
  if (made->selfContained) {
    const std::lock_guard guard(shard.lock);
    shard.entries[key] = Entry{stamp, made};
  }
  // Otherwise the digest points into the parsed file: it must not outlive this read.
  if (!made->selfContained) {
    auto holder = std::make_shared<std::pair<ItemFile, ItemDigest>>(std::move(*item), ItemDigest{});
    // Digested again because the first digest refers to the item before its move. The returned
    // pointer shares ownership of the whole pair, which keeps the file alive as long as the
    // digest.
    holder->second = digest(holder->first);
    return std::shared_ptr<const ItemDigest>(holder, &holder->second);
  }
  return made;
}

void ItemCache::retainOnly(const std::unordered_set<std::string>& paths) {
  for (Shard& shard : shards_) {
    const std::lock_guard guard(shard.lock);
    std::erase_if(shard.entries, [&paths](const auto& entry) { return !paths.contains(entry.first); });
  }
}

ItemCache::Shard& ItemCache::shardOf(const std::string& key) {
  return shards_[std::hash<std::string>{}(key) % shards_.size()];
}

}  // namespace mirl::event_items
