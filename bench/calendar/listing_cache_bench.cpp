// The pages of a year on a store over the tree given, in this process: with the listing reused
// between pages (the store's generation held, as a store that watches its tree for changes
// gives while nothing changes) and worked out for every page; a one-second window and a
// fortnight's export with their listings kept; what the listing cache then holds. With
// `months`: what the cache holds after the twelve months of the year, listed twice.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "calendar/event_export.h"
#include "calendar/event_listing.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace {

// The tree does not change while the benchmark runs; `steady` says so.
class BenchStore : public mirl::VdirEventStore {
 public:
  using VdirEventStore::VdirEventStore;
  bool steady = true;
  std::uint64_t generation() override { return steady ? 1 : VdirEventStore::generation(); }
};

mirl::SerialisedJson listPage(mirl::EventStore& store, mirl::ListingCache& cache, std::size_t offset) {
  return mirl::listEvents(store, cache,
                          mirl::Params(mirl::Json{{"start", "2025-01-01"}, {"end", "2025-12-31"},
                                                  {"limit", 500}, {"offset", offset}}));
}

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Every page of the year; the time of the first page and of all of them.
std::pair<double, double> allPages(mirl::EventStore& store, mirl::ListingCache& cache, std::size_t& total) {
  const auto start = std::chrono::steady_clock::now();
  const mirl::SerialisedJson firstPage = listPage(store, cache, 0);
  const auto first = std::chrono::steady_clock::now() - start;
  total = mirl::Json::parse(firstPage.text)["total"].get<std::size_t>();
  const auto later = std::chrono::steady_clock::now();
  for (std::size_t offset = 500; offset < total; offset += 500) listPage(store, cache, offset);
  return {milliseconds(first), milliseconds(first + (std::chrono::steady_clock::now() - later))};
}

// The median of 15 runs of `work`.
template <typename Work>
double timed(Work work) {
  std::vector<double> runs;
  for (int i = 0; i < 15; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    runs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

// The twelve months of 2025, every page of each, twice: what the cache holds after them, and
// whether the second pass found every month kept.
int months(BenchStore& store) {
  mirl::ListingCache cache;
  for (int pass = 0; pass < 2; ++pass) {
    for (int month = 1; month <= 12; ++month) {
      char start[16], end[16];
      std::snprintf(start, sizeof start, "2025-%02d-01", month);
      std::snprintf(end, sizeof end, "%d-%02d-01", month == 12 ? 2026 : 2025, month == 12 ? 1 : month + 1);
      for (std::size_t offset = 0;; offset += 500) {
        const mirl::SerialisedJson page = mirl::listEvents(
            store, cache,
            mirl::Params(mirl::Json{{"start", start}, {"end", end}, {"limit", 500}, {"offset", offset}}));
        if (!mirl::Json::parse(page.text).contains("next_cursor")) break;
      }
    }
  }
  const mirl::ListingCacheHoldings held = cache.holdings();
  std::printf("listing cache after the months twice: %zu listings, %zu occurrences, about %.1f MiB of a budget "
              "of %.0f MiB; %llu reused, %llu worked out\n",
              held.listings, held.occurrences, static_cast<double>(held.bytes) / 1048576.0,
              static_cast<double>(held.budget) / 1048576.0, static_cast<unsigned long long>(held.hits),
              static_cast<unsigned long long>(held.misses));
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "months")) {
    std::fprintf(stderr, "usage: listing_cache_bench CALENDAR_TREE [months]\n");
    return 2;
  }
  BenchStore store{argv[1]};
  if (argc == 3) return months(store);
  std::size_t total = 0;
  {
    mirl::ListingCache warmUp;
    listPage(store, warmUp, 0);  // every file parsed once, as in a running helper
  }
  store.steady = false;
  mirl::ListingCache unused;
  const auto [firstAfresh, allAfresh] = allPages(store, unused, total);
  store.steady = true;
  mirl::ListingCache cache;
  const auto [first, all] = allPages(store, cache, total);
  std::printf("year listing in process, %zu occurrences in pages of 500, files already parsed:\n", total);
  std::printf("  listing kept between pages:  first page %.1f ms, all pages %.1f ms (%.2fx the first; target < 3x)\n",
              first, all, all / first);
  std::printf("  worked out for every page:   first page %.1f ms, all pages %.1f ms (%.2fx)\n", firstAfresh,
              allAfresh, allAfresh / firstAfresh);
  const mirl::Params second(mirl::Json{{"start", "2025-06-02T10:00:00"}, {"end", "2025-06-02T10:00:01"}});
  const mirl::Params fortnight(mirl::Json{{"start", "2025-03-03"}, {"end", "2025-03-16"}});
  mirl::listEvents(store, cache, second);
  mirl::exportEvents(store, cache, fortnight);
  const double secondKept = timed([&] { mirl::listEvents(store, cache, second); });
  const double exportKept = timed([&] { mirl::exportEvents(store, cache, fortnight); });
  std::printf("  listing kept, median of 15: one-second window %.2f ms (target < 2 ms), fortnight's export %.2f ms "
              "(target < 20 ms)\n", secondKept, exportKept);
  const mirl::ListingCacheHoldings held = cache.holdings();
  std::printf("listing cache after those pages, a one-second window and a fortnight's export:\n");
  std::printf("  %zu listings, %zu occurrences, about %.1f MiB of a budget of %.0f MiB; %llu reused, %llu worked out\n",
              held.listings, held.occurrences, static_cast<double>(held.bytes) / 1048576.0,
              static_cast<double>(held.budget) / 1048576.0, static_cast<unsigned long long>(held.hits),
              static_cast<unsigned long long>(held.misses));
  return 0;
}
