// Finished event listings kept between requests, so that the pages of one listing reuse the
// occurrences worked out for the first page while the store stays unchanged.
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

// What the cache holds now, and how often it was of use.
struct ListingCacheHoldings {
  std::size_t listings = 0;
  std::size_t occurrences = 0;
  std::size_t bytes = 0;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};

// A few listings, the most recently used first, together holding at most `mostOccurrences`
// occurrences. A listing of another generation than the one last asked for can never be of use
// again (the store has changed since) and is dropped. Lookups and insertions take a short lock;
// listings are shared, read-only, with the requests that use them.
class ListingCache {
 public:
  explicit ListingCache(std::size_t mostListings = 8, std::size_t mostOccurrences = 60'000)
      : mostListings_(mostListings), mostOccurrences_(mostOccurrences) {}

  std::shared_ptr<const Listing> find(const ListingKey& key) {
    const std::lock_guard guard(lock_);
    dropOtherGenerations(key.generation);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        entries_.splice(entries_.begin(), entries_, it);
        ++hits_;
        return entries_.front().second;
      }
    }
    ++misses_;
    return nullptr;
  }

  // Keeps `listing` unless it alone is over the cap, dropping the least recently used to make room.
  void keep(ListingKey key, std::shared_ptr<const Listing> listing) {
    const std::size_t size = listing->events.size();
    if (size > mostOccurrences_) return;
    const std::lock_guard guard(lock_);
    dropOtherGenerations(key.generation);
    for (const auto& entry : entries_) {
      if (entry.first == key) return;  // another request worked out the same listing meanwhile
    }
    while (!entries_.empty() && (entries_.size() >= mostListings_ || occurrences_ + size > mostOccurrences_)) {
      occurrences_ -= entries_.back().second->events.size();
      entries_.pop_back();
    }
    occurrences_ += size;
    entries_.emplace_front(std::move(key), std::move(listing));
  }

  // Forgets every listing (the store dropped what it had read).
  void clear() {
    const std::lock_guard guard(lock_);
    entries_.clear();
    occurrences_ = 0;
  }

  ListingCacheHoldings holdings() const {
    const std::lock_guard guard(lock_);
    ListingCacheHoldings held{entries_.size(), occurrences_, 0, hits_, misses_};
    for (const auto& entry : entries_) held.bytes += approximateBytes(*entry.second);
    return held;
  }

 private:
  void dropOtherGenerations(std::uint64_t generation) {
    std::erase_if(entries_, [this, generation](const auto& entry) {
      if (entry.first.generation == generation) return false;
      occurrences_ -= entry.second->events.size();
      return true;
    });
  }

  const std::size_t mostListings_;
  const std::size_t mostOccurrences_;
  mutable std::mutex lock_;
  std::list<std::pair<ListingKey, std::shared_ptr<const Listing>>> entries_;
  std::size_t occurrences_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace mirl
