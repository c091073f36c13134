/*
 * Answers the reading requests and supplies the lookup by id that the changing methods start from.
 * A listing request is first reduced to a key of store generation, lists, status, due window,
 * folded query and local clock. Only when the cache has nothing under that key are reminders
 * fetched, filtered and sorted; the page is then cut from the finished listing and turned into
 * rows. Sorting works on keys prepared once per reminder, so that comparisons stay cheap.
 */
#include "reminders/reminder_fetch.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bridge/helper_error.h"
#include "bridge/local_time.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"
#include "calendar/paging.h"
#include "calendar/text_folding.h"
#include "reminders/reminder_rows.h"

namespace mirl {
namespace {

// Canonical composition, so that a title typed with combining marks sorts with its composed twin.
std::string composed(const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return text;  // ASCII is composed already
  }
  utf8proc_uint8_t* out = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
  const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                               static_cast<utf8proc_ssize_t>(text.size()), &out, options);
  // utf8proc_map allocates the result with malloc and leaves it to the caller, so it is owned
  // before the length is checked and freed on both paths.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
  // A negative length is an error such as invalid UTF-8; the title then sorts by its bytes as they
  // are.
  if (length < 0) return text;
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

ReminderStatus statusParam(const Params& params) {
  const std::string status = params.string("status").value_or("incomplete");
  if (status == "incomplete") return ReminderStatus::incomplete;
  if (status == "completed") return ReminderStatus::completed;
  if (status == "all") return ReminderStatus::all;
  throw invalidArgs("status must be incomplete / completed / all, got " + status);
}

// The lists of `list`, `list_ids` and `default_list`, in that order; absent for every list.
std::optional<std::vector<std::string>> selectedLists(EventStore& store, const Params& params) {
  // The three parameters add up instead of excluding each other, and an id named twice stays in
  // twice. An empty `list_ids` on its own selects nothing, which means every list.
  std::vector<std::string> ids;
  if (const auto value = params.string("list")) {
    ids.push_back(resolveContainer(store, EntityType::reminder, *value, false).id);
  }
  if (const auto listIds = params.strings("list_ids")) {
    for (const std::string& id : *listIds) ids.push_back(containerById(store, EntityType::reminder, id).id);
  }
  if (params.boolean("default_list").value_or(false)) {
    const auto fallback = store.defaultCalendar(EntityType::reminder);
    if (!fallback) throw HelperError(code::executionFailed, "This Mac's Reminders has no default list.");
    ids.push_back(fallback->id);
  }
  if (ids.empty()) return std::nullopt;
  return ids;
}

// A half-open range: `after` is included, `before` is not. With a window of 9:00 to 17:00, 9:00 is
// in and 17:00 is out. A reminder without a due date is never inside, so callers ask given() first
// to let undated ones through when no bound is set.
struct DueWindow {
  std::optional<Instant> after;
  std::optional<Instant> before;
  bool given() const { return after || before; }
  bool holds(const std::optional<Instant>& due) const {
    if (!due) return false;
    if (after && *due < *after) return false;
    if (before && *due >= *before) return false;
    return true;
  }
};

DueWindow dueWindow(const Params& params) {
  DueWindow window;
  window.after = params.date("due_after");
  window.before = params.date("due_before");
  // A bare day names the whole of that day.
  if (window.before && params.string("due_before")->size() == 10) window.before = addLocalDays(*window.before, 1);
  return window;
}

// `foldedQuery` must be folded already; an empty one matches every reminder.
bool matches(const Reminder& r, const std::string& foldedQuery) {
  return foldedForMatching(r.title).find(foldedQuery) != std::string::npos ||
         foldedForMatching(r.notes).find(foldedQuery) != std::string::npos;
}

// Points into the fetched vector, which must not grow or shrink while entries exist. Sorting then
// swaps keys and pointers, not whole reminders.
struct Listed {
  ReminderSortKey key;
  Reminder* reminder;
};

// Fetches, filters and sorts; the reminders that pass are moved into the listing in its order.
std::shared_ptr<ReminderListing> workedOutListing(EventStore& store, const ReminderListingKey& key) {
  const DueWindow window{key.dueAfter, key.dueBefore};
  std::vector<Reminder> fetched = fetchReminders(store, {key.status, key.calendarIds});
  std::vector<Listed> kept;
  kept.reserve(fetched.size());
  for (Reminder& r : fetched) {
    if (window.given() && !window.holds(dueDate(r))) continue;
    if (key.query && !matches(r, *key.query)) continue;
    kept.push_back({sortKeyOf(r), &r});
  }
  std::sort(kept.begin(), kept.end(),
            [](const Listed& a, const Listed& b) { return reminderComesBefore(a.key, b.key); });
  auto listing = std::make_shared<ReminderListing>();
  listing->reminders.reserve(kept.size());
  for (const Listed& entry : kept) listing->reminders.push_back(std::move(*entry.reminder));
  return listing;
}

}  // namespace

std::vector<Reminder> fetchReminders(EventStore& store, const ReminderPredicate& predicate) {
  return store.reminders(predicate.status, predicate.calendarIds);
}

Reminder resolveReminder(EventStore& store, const std::string& id) {
  if (auto found = store.reminderWithItemId(id)) return std::move(*found);
  throw invalidArgs("No reminder with reminder_id " + id +
                    " on this Mac (deleted, or not a reminder id). Find it with reminders.list.");
}

ReminderSortKey sortKeyOf(const Reminder& r) {
  return {r.completed, r.completionDate, dueDate(r), composed(r.title), r.itemId};
}

// Must stay a strict ordering for std::sort, and the final comparison by id settles reminders
// alike in everything else. Due dates count only between incomplete reminders.
bool reminderComesBefore(const ReminderSortKey& a, const ReminderSortKey& b) {
  if (a.completed != b.completed) return !a.completed;
  if (a.completed) {
    // A completed reminder without a date gets the earliest instant and so comes after the dated
    // ones.
    const Instant ca = a.completionDate.value_or(Instant::min());
    const Instant cb = b.completionDate.value_or(Instant::min());
    if (ca != cb) return ca > cb;
  } else if (a.due.has_value() != b.due.has_value()) {
    return a.due.has_value();
  } else if (a.due && *a.due != *b.due) {
    return *a.due < *b.due;
  }
  // std::string compares bytes as unsigned values, which for UTF-8 is the order of code points.
  if (a.title != b.title) return a.title < b.title;
  return a.id < b.id;
}

Json listReminders(EventStore& store, ReminderListingCache& cache, const Params& params) {
  // The generation is read before the store and again after: a listing is kept only when
  // nothing changed meanwhile (a store that cannot tell gives a new number every time).
  ReminderListingKey key;
  key.generation = store.generation();
  key.calendarIds = selectedLists(store, params);
  key.status = statusParam(params);
  const DueWindow window = dueWindow(params);
  key.dueAfter = window.after;
  key.dueBefore = window.before;
  if (const auto query = params.string("query")) key.query = foldedForMatching(*query);
  // Part of the key because a due day without a time starts at local midnight: after a change of
  // zone the same store can give another order or another set for a due window.
  key.localClock = localClockIdentity();
  // The page is not in the key, so all pages of one query share a listing.
  std::shared_ptr<const ReminderListing> listing = cache.find(key);
  if (!listing) {
    listing = workedOutListing(store, key);
    // If the store changed during the work, the listing still answers this request but is not
    // kept.
    if (store.generation() == key.generation) cache.keep(key, listing);
  }
  const std::vector<Reminder>& kept = listing->reminders;
  const Page page = readPage(params);
  const PageRange range = pageRange(page, kept.size());
  const CalendarIndex lists = reminderListIndex(store);
  Json rows = Json::array();
  for (std::size_t i = range.begin; i < range.end; ++i) rows.push_back(reminderRow(kept[i], lists, false));
  Json reply{{"reminders", std::move(rows)}};
  addPageKeys(reply, page, kept.size(), range.end - range.begin);
  return reply;
}

Json listReminders(EventStore& store, const Params& params) {
  ReminderListingCache none(0);
  return listReminders(store, none, params);
}

Json getReminder(EventStore& store, const Params& params) {
  const auto id = params.string("reminder_id");
  if (!id) throw invalidArgs("reminder_id is required");
  return reminderRow(resolveReminder(store, *id), reminderListIndex(store), true);
}

Json getReminderList(EventStore& store, const Params& params) {
  const auto id = params.string("list_id");
  if (!id) throw invalidArgs("list_id is required");
  const Calendar list = containerById(store, EntityType::reminder, *id);
  Json row = containerRow(store, list, EntityType::reminder);
  if (params.boolean("count").value_or(false)) {
    const std::vector<Reminder> all = fetchReminders(store, {ReminderStatus::all, std::vector<std::string>{list.id}});
    row["reminder_count"] = all.size();
    // Five reminders with two completed give a reminder_count of 5 and an incomplete_count of 3.
    row["incomplete_count"] = std::count_if(all.begin(), all.end(), [](const Reminder& r) { return !r.completed; });
  }
  return row;
}

}  // namespace mirl
