/*
 * Keeps one set of digests per item list, found by the list's address and usable only under the
 * context it was stored with; one mutex guards the map across all three methods.
 */
#include "platform/linux/calendar_store/folder_digests.h"

#include <set>

namespace mirl::event_items {

std::shared_ptr<const FolderDigestList> FolderDigests::find(
    const std::shared_ptr<const calendar_tree::ItemList>& items, const std::string& context) {
  const std::lock_guard guard(lock_);
  const auto it = kept_.find(items.get());
  if (it == kept_.end() || it->second.context != context) return nullptr;
  return it->second.digests;
}

void FolderDigests::store(std::shared_ptr<const calendar_tree::ItemList> items, std::string context,
                          std::shared_ptr<const FolderDigestList> digests) {
  const std::lock_guard guard(lock_);
  // Taken before the move below, which leaves `items` null.
  const calendar_tree::ItemList* key = items.get();
  // Replaces digests stored for this list under another context.
  kept_.insert_or_assign(key, Kept{std::move(items), std::move(context), std::move(digests)});
}

void FolderDigests::retainOnly(const calendar_tree::TreeState& state) {
  std::set<const calendar_tree::ItemList*> present;
  for (const auto& items : state.items) present.insert(items.get());
  const std::lock_guard guard(lock_);
  // Compares addresses only, so an equal list at another address doesn't save an entry.
  std::erase_if(kept_, [&present](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace mirl::event_items
