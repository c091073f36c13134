#include "platform/linux/calendar_store/item_cache.h"

namespace mirl::event_items {
namespace {

// The items of the file, each with its identifier and digest; null when it holds no event.
std::shared_ptr<const FileItems> readFileItems(const std::filesystem::path& file, const ical::ItemContext& context,
                                               bool& selfContained) {
  auto item = readItem(file, context);
  if (!item) return nullptr;
  auto parsed = std::make_shared<std::pair<ItemFile, FileItems>>(std::move(*item), FileItems{});
  ItemFile& read = parsed->first;
  const std::vector<ItemComponents>& items = read.indexItems();
  selfContained = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    read.key = items[i].key;
    read.context.itemId = i == 0 ? context.itemId : otherItemIdFor(context.calendarId, file, items[i].key);
    FileItem made{items[i].key, read.context.itemId, digest(read)};
    selfContained = selfContained && made.digest.selfContained;
    parsed->second.push_back(std::move(made));
  }
  if (selfContained) return std::make_shared<const FileItems>(std::move(parsed->second));
  // A digest points into the parsed file: it lives as long as the file does.
  return std::shared_ptr<const FileItems>(parsed, &parsed->second);
}

}  // namespace

std::shared_ptr<const FileItems> ItemCache::digestsOf(const std::filesystem::path& file,
                                                      const ical::ItemContext& context,
                                                      const std::string& localClock) {
  const auto stamp = FileStamp::of(file, {});
  if (!stamp) return nullptr;
  return digestsOf(file, *stamp, context, localClock);
}

std::shared_ptr<const FileItems> ItemCache::digestsOf(const std::filesystem::path& file, const FileStamp& seen,
                                                      const ical::ItemContext& context,
                                                      const std::string& localClock) {
  FileStamp stamp = seen;
  stamp.context = context.calendarId + '\n' + context.ownerAddress + '\n' + localClock;
  const std::string key = file.string();
  if (auto kept = cache_.find(key, stamp)) return *kept;
  bool selfContained = true;
  auto made = readFileItems(file, context, selfContained);
  if (!made) return nullptr;
  // One that points into the parsed file is for this read only.
  if (selfContained) cache_.store(key, std::move(stamp), made);
  return made;
}

void ItemCache::retainOnly(const std::unordered_set<std::string>& paths) { cache_.retainOnly(paths); }

}  // namespace mirl::event_items
