/*
 * Finds one container among those the store lists for a type, either by id alone or by id and then
 * by folded title. A failed search throws with a hint for the next try: where ids come from, the
 * ids of containers sharing the name, or the titles to choose from.
 */
#include "calendar/container_lookup.h"

#include <vector>

#include "bridge/helper_error.h"
#include "calendar/container_kind.h"
#include "calendar/text_folding.h"

namespace mirl {
namespace {

constexpr std::size_t listedTitles = 30;

std::string readOnlyMessage(const ContainerWords& words, const std::string& title) {
  return "The " + words.kind + " \"" + title + "\" is read-only; pick a writable one.";
}

std::string availableTitles(const std::vector<Calendar>& calendars, bool writable) {
  std::string titles;
  std::size_t listed = 0;
  for (const Calendar& c : calendars) {
    // Skipped before counting, so read-only containers do not use up the 30 places.
    if (writable && !c.writable) continue;
    if (listed == listedTitles) break;
    if (listed++ > 0) titles += ", ";
    titles += c.title;
  }
  return titles;
}

std::string choices(const std::vector<const Calendar*>& candidates) {
  std::string text;
  for (const Calendar* c : candidates) {
    if (!text.empty()) text += ", ";
    text += c->id + " (" + (c->source ? c->source->title : std::string("?")) + ")";
  }
  return text;
}

}  // namespace

Calendar containerById(EventStore& store, EntityType type, const std::string& id) {
  for (Calendar& c : store.calendars(type)) {
    if (c.id == id) return std::move(c);
  }
  const ContainerWords words = containerWords(type);
  throw invalidArgs("No " + words.kind + " with id " + id + " on this Mac. Get ids from " +
                    words.listing + ".");
}

Calendar resolveContainer(EventStore& store, EntityType type, const std::string& value,
                          bool writable) {
  const ContainerWords words = containerWords(type);
  const std::vector<Calendar> calendars = store.calendars(type);
  // Ids are tried over the whole list first, so a title equal to another container's id cannot
  // win. A read-only match throws at once instead of going on to titles.
  for (const Calendar& c : calendars) {
    if (c.id != value) continue;
    if (writable && !c.writable) throw invalidArgs(readOnlyMessage(words, c.title));
    return c;
  }
  const std::string folded = foldedForMatching(value);
  // `named` holds every title match and `candidates` the usable ones: with `writable` set, a
  // read-only and a writable "Work" give two and one, and the writable one is returned. The
  // pointers lead into `calendars`, which must stay unchanged meanwhile.
  std::vector<const Calendar*> named;
  std::vector<const Calendar*> candidates;
  for (const Calendar& c : calendars) {
    if (foldedForMatching(c.title) != folded) continue;
    named.push_back(&c);
    if (!writable || c.writable) candidates.push_back(&c);
  }
  if (candidates.size() == 1) return *candidates.front();
  if (candidates.size() > 1) {
    throw invalidArgs("Several " + words.plural + " are named \"" + value + "\": " +
                      choices(candidates) + ". Pass the id instead.");
  }
  // Reached only with `writable` set, since otherwise each title match is a candidate too.
  if (!named.empty()) throw invalidArgs(readOnlyMessage(words, value));
  throw invalidArgs("No " + words.kind + " named \"" + value + "\" on this Mac. Available: " +
                    availableTitles(calendars, writable));
}

}  // namespace mirl
