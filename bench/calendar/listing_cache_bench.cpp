// Prints what the listing cache holds after the pages of a year, a one-second window and a
// fortnight's export, worked out on a store over the tree given, the way one helper's requests
// would leave it.
#include <cstdio>
#include <string>

#include "bridge/json.h"
#include "bridge/params.h"
#include "calendar/event_export.h"
#include "calendar/event_listing.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace {

mirl::Json listPage(mirl::EventStore& store, mirl::ListingCache& cache, std::size_t offset) {
  return mirl::listEvents(store, cache,
                          mirl::Params(mirl::Json{{"start", "2025-01-01"}, {"end", "2025-12-31"},
                                                  {"limit", 500}, {"offset", offset}}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listing_cache_bench CALENDAR_TREE\n");
    return 2;
  }
  mirl::VdirEventStore store{argv[1]};
  mirl::ListingCache cache;
  std::size_t total = listPage(store, cache, 0)["total"].get<std::size_t>();
  for (std::size_t offset = 500; offset < total; offset += 500) listPage(store, cache, offset);
  mirl::listEvents(store, cache, mirl::Params(mirl::Json{{"start", "2025-06-02T10:00:00"}, {"end", "2025-06-02T10:00:01"}}));
  mirl::exportEvents(store, cache, mirl::Params(mirl::Json{{"start", "2025-03-03"}, {"end", "2025-03-16"}}));
  const mirl::ListingCacheHoldings held = cache.holdings();
  std::printf("listing cache after all pages of the year (%zu occurrences), a one-second window and an export:\n",
              total);
  std::printf("  %zu listings, %zu occurrences, about %.1f MB; %llu reused, %llu worked out\n", held.listings,
              held.occurrences, static_cast<double>(held.bytes) / 1e6, static_cast<unsigned long long>(held.hits),
              static_cast<unsigned long long>(held.misses));
  return 0;
}
