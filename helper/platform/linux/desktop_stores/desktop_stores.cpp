/*
 * Fills a Platform with two factories, for event stores and for contact stores, which capture the
 * same lazily made connection. Installing them connects to nothing: the connection is built inside
 * whichever store is requested first.
 */
#include "platform/linux/desktop_stores/desktop_stores.h"

#include <mutex>

#include "platform/event_store_box.h"
#include "platform/linux/desktop_stores/eds_contact_store.h"
#include "platform/linux/desktop_stores/eds_event_store.h"

namespace mirl {
namespace {

// The one connection of the process, made on first use; a failed attempt is tried again by
// the next request.
class SharedConnection {
 public:
  std::shared_ptr<eds::Connection> get() {
    std::call_once(made_, [this] { connection_ = std::make_shared<eds::Connection>(); });
    return connection_;
  }

 private:
  std::once_flag made_;
  std::shared_ptr<eds::Connection> connection_;
};

}  // namespace

void useDesktopStores(Platform& platform) {
  auto connection = std::make_shared<SharedConnection>();
  platform.eventStores =
      std::make_shared<EventStoreBox>([connection] { return std::make_unique<EdsEventStore>(connection->get()); });
  // The mutex and the cache are made once, here, and handed to each store this factory makes, so
  // saves of different stores take turns and a snapshot one store read can serve the next.
  platform.contactStores = [connection, privacy = platform.privacy, writes = std::make_shared<std::mutex>(),
                            cache = std::make_shared<EdsContactStore::Cache>()] {
    try {
      return std::make_unique<EdsContactStore>(connection->get(), privacy, writes, cache);
    } catch (const eds::Unavailable& failure) {
      throw ContactStoreError(contact_error::communicationError, failure.what());
    }
  };
}

}  // namespace mirl
