// Finished listings kept between requests, so that the pages of one listing reuse what was worked
// out for the first page while the store stays unchanged; here the event listings' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/calendar_items.h"

namespace mirl {

// What a listing was worked out from: the window, the calendars asked for (absent: all, in the
// order and with the repeats they were given), the local clock (localClockIdentity) and the
// store's generation.
struct ListingKey {
  Instant start;
  Instant end;
  std::optional<std::vector<std::string>> calendarIds;
  std::string localClock;
  std::uint64_t generation = 0;
  bool operator==(const ListingKey&) const = default;
};

// The occurrences of one window, each once, in the store's order, with the order a listing
// shows them in: by start, then title, then event id.
struct Listing {
  std::vector<Event> events;
  std::vector<std::uint32_t> listed;      // indexes into `events`, in listing order
  std::vector<std::uint32_t> undeclined;  // the same without those the person declined
};

// The heap memory an event takes, near enough to bound and report a cache of them.
inline std::size_t approximateBytes(const Event& e) {
  const auto text = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
  std::size_t bytes = sizeof(Event);
  for (const std::string* s : {&e.itemId, &e.eventId, &e.externalId, &e.calendarId, &e.title, &e.location,
                               &e.notes, &e.url, &e.timeZone}) {
    bytes += text(*s);
  }
  for (const Participant& p : e.attendees) bytes += sizeof(Participant) + text(p.name) + text(p.url);
  if (e.organizer) bytes += text(e.organizer->name) + text(e.organizer->url);
  bytes += e.alarms.capacity() * sizeof(Alarm) + e.rules.capacity() * sizeof(RecurrenceRule);
  return bytes;
}

inline std::size_t approximateBytes(const Listing& listing) {
  std::size_t bytes = sizeof(Listing) + (listing.listed.capacity() + listing.undeclined.capacity()) * 4;
  for (const Event& e : listing.events) bytes += approximateBytes(e);
  return bytes;
}

// What a cache of listings holds now, and how often it was of use.
struct ListingCacheHoldings {
  std::size_t listings = 0;
  std::size_t occurrences = 0;  // items over all listings (occurrences, reminders)
  std::size_t bytes = 0;
  std::size_t budget = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

// Listings, the most recently used first, that take at most `budgetBytes` of memory together
// (by approximateBytes). The bound is memory: the months of a busy year are a dozen large
// listings that must stay together for the year to be listed warm, and small ones cost next to
// nothing. Only so that a lookup stays a short walk are there never more than `mostListings`
// (64 by default, far more than the listings one conversation pages through). A listing of another generation than the one last asked for can
// never be of use again (the store has changed since) and is dropped. Lookups and insertions
// take a short lock; listings are shared, read-only, with the requests that use them.
//
// `Key` has a `generation` and ==; `Value` has approximateBytes(const Value&) and
// itemCount(const Value&).
template <typename Key, typename Value>
class KeptListings {
 public:
  explicit KeptListings(std::size_t budgetBytes, std::size_t mostListings = 64)
      : budget_(budgetBytes), mostListings_(mostListings) {}

  std::shared_ptr<const Value> find(const Key& key) {
    const std::lock_guard guard(lock_);
    dropOtherGenerations(key.generation);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->key == key) {
        entries_.splice(entries_.begin(), entries_, it);
        ++hits_;
        return entries_.front().value;
      }
    }
    ++misses_;
    return nullptr;
  }

  // Keeps `value` unless it alone is over the budget, dropping the least recently used to make room.
  void keep(Key key, std::shared_ptr<const Value> value) {
    if (budget_ == 0) return;  // a cache that keeps nothing need not weigh what it is given
    const std::size_t bytes = approximateBytes(*value);
    if (bytes > budget_) return;
    const std::size_t items = itemCount(*value);
    const std::lock_guard guard(lock_);
    dropOtherGenerations(key.generation);
    for (const Entry& entry : entries_) {
      if (entry.key == key) return;  // another request worked out the same listing meanwhile
    }
    while (!entries_.empty() && (bytes_ + bytes > budget_ || entries_.size() >= mostListings_)) dropLast();
    bytes_ += bytes;
    items_ += items;
    entries_.push_front(Entry{std::move(key), std::move(value), bytes, items});
  }

  // Forgets every listing (the store dropped what it had read).
  void clear() {
    const std::lock_guard guard(lock_);
    entries_.clear();
    bytes_ = 0;
    items_ = 0;
  }

  ListingCacheHoldings holdings() const {
    const std::lock_guard guard(lock_);
    return {entries_.size(), items_, bytes_, budget_, hits_, misses_};
  }

 private:
  struct Entry {
    Key key;
    std::shared_ptr<const Value> value;
    std::size_t bytes;
    std::size_t items;
  };

  void dropLast() {
    bytes_ -= entries_.back().bytes;
    items_ -= entries_.back().items;
    entries_.pop_back();
  }

  void dropOtherGenerations(std::uint64_t generation) {
    std::erase_if(entries_, [this, generation](const Entry& entry) {
      if (entry.key.generation == generation) return false;
      bytes_ -= entry.bytes;
      items_ -= entry.items;
      return true;
    });
  }

  const std::size_t budget_;
  const std::size_t mostListings_;
  mutable std::mutex lock_;
  std::list<Entry> entries_;
  std::size_t bytes_ = 0;
  std::size_t items_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

inline std::size_t itemCount(const Listing& listing) { return listing.events.size(); }

// What the event listings may take: enough for the twelve months of a year of 50,000 events
// (about 13,000 occurrences a month, some 150 MB in all) with room to spare.
inline constexpr std::size_t eventListingBudget = std::size_t{256} << 20;

class ListingCache : public KeptListings<ListingKey, Listing> {
 public:
  explicit ListingCache(std::size_t budgetBytes = eventListingBudget) : KeptListings(budgetBytes) {}
};

}  // namespace mirl
