// The parsed events of each calendar folder of a tree state, kept so that a listing walks them
// without looking each file up again.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/item_cache.h"
#include "platform/linux/calendar_store/watched_tree.h"

namespace mirl::event_items {

// One per item file of a folder's list, in its order.
struct FolderDigest {
  std::shared_ptr<const FileItems> items;  // null when the file holds no event
  // Read afresh on every listing: the file is a link (its changes are not reported), or its
  // digests point into a parsed file that only one listing may use.
  bool readEachTime = false;
};
using FolderDigestList = std::vector<FolderDigest>;

// Keyed by the item list of a tree state (a folder's list is made anew whenever the folder
// changes) and by what the digests were worked out with (calendar, owner, local clock).
class FolderDigests {
 public:
  std::shared_ptr<const FolderDigestList> find(const std::shared_ptr<const calendar_tree::ItemList>& items,
                                               const std::string& context);
  void store(std::shared_ptr<const calendar_tree::ItemList> items, std::string context,
             std::shared_ptr<const FolderDigestList> digests);
  // Forgets the lists `state` no longer holds.
  void retainOnly(const calendar_tree::TreeState& state);

 private:
  struct Kept {
    std::shared_ptr<const calendar_tree::ItemList> items;  // keeps the key's address from being reused
    std::string context;
    std::shared_ptr<const FolderDigestList> digests;
  };
  std::mutex lock_;
  std::map<const calendar_tree::ItemList*, Kept> kept_;
};

}  // namespace mirl::event_items
