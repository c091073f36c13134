// The one calendar store that every calendar and reminder request shares.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/event_store.h"
#include "platform/listing_cache.h"
#include "platform/reminder_listing_cache.h"

namespace mirl {

// Holds the store made on first use, once, even when many requests reach it at the same time,
// and keeps it for the life of the process (the Platform owns the box).
class EventStoreBox {
 public:
  using Factory = std::function<std::unique_ptr<EventStore>()>;

  explicit EventStoreBox(Factory factory) : factory_(std::move(factory)) {}
  EventStoreBox(const EventStoreBox&) = delete;
  EventStoreBox& operator=(const EventStoreBox&) = delete;

  EventStore& store() {
    std::call_once(made_, [this] { store_ = factory_(); });
    return *store_;
  }

  // Requests that change an item hold this from reading it to saving it: two changes of one
  // item at once would otherwise each write back, from their own reading, what the other changed.
  std::unique_lock<std::mutex> changing() { return std::unique_lock<std::mutex>(changes_); }

  // Listings worked out from the store, reused while its generation holds. Kept here rather
  // than in the store: every backend shares it, and it is the calendar methods' own work.
  ListingCache& listings() { return listings_; }
  ReminderListingCache& reminderListings() { return reminderListings_; }

 private:
  Factory factory_;
  std::once_flag made_;
  std::mutex changes_;
  std::unique_ptr<EventStore> store_;
  ListingCache listings_;
  ReminderListingCache reminderListings_;
};

}  // namespace mirl
