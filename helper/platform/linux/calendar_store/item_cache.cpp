#include "platform/linux/calendar_store/item_cache.h"

namespace mirl::event_items {

std::shared_ptr<const ItemDigest> ItemCache::digestOf(const std::filesystem::path& file,
                                                      const ical::ItemContext& context,
                                                      const std::string& localClock) {
  const auto stamp = FileStamp::of(file, {});
  if (!stamp) return nullptr;
  return digestOf(file, *stamp, context, localClock);
}

std::shared_ptr<const ItemDigest> ItemCache::digestOf(const std::filesystem::path& file, const FileStamp& seen,
                                                      const ical::ItemContext& context,
                                                      const std::string& localClock) {
  FileStamp stamp = seen;
  stamp.context = context.calendarId + '\n' + context.ownerAddress + '\n' + localClock;
  const std::string key = file.string();
  if (auto kept = cache_.find(key, stamp)) return *kept;
  auto item = readItem(file, context);
  if (!item) return nullptr;
  auto parsed = std::make_shared<std::pair<ItemFile, ItemDigest>>(std::move(*item), ItemDigest{});
  parsed->second = digest(parsed->first);
  if (parsed->second.selfContained) {
    auto made = std::make_shared<const ItemDigest>(std::move(parsed->second));
    cache_.store(key, std::move(stamp), made);
    return made;
  }
  // The digest points into the parsed file: it lives as long as the file does, for this read only.
  return std::shared_ptr<const ItemDigest>(parsed, &parsed->second);
}

void ItemCache::retainOnly(const std::unordered_set<std::string>& paths) { cache_.retainOnly(paths); }

}  // namespace mirl::event_items
