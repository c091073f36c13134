// contacts.list, contacts.get and contacts.me.
#include <algorithm>

#include "contacts/contact_methods.h"
#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/contact_search.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// Used when the request gives no limit; a given one is clamped to 1 to maxLimit, so 0 becomes 1
// and 1000 becomes 500.
constexpr std::int64_t defaultLimit = 50;
constexpr std::int64_t maxLimit = 500;
// Caps the candidates getContact sends back; its total still counts every match.
constexpr std::size_t maxCandidates = 20;
constexpr std::size_t namesInMessage = 60;

// The result refers into groups, so the caller's vector must outlive it. When several groups
// match, the first one wins. With no match, the error lists up to namesInMessage existing names to
// choose from.
const ContactGroup& groupNamed(const std::vector<ContactGroup>& groups, const std::string& wanted) {
  for (const ContactGroup& g : groups)
    if (sameIgnoringCaseAndWidth(g.name, wanted)) return g;
  if (groups.empty())
    throw invalidArgs("No contact group named \"" + wanted + "\": Contacts on this Mac has no groups. Leave group out.");
  std::string names;
  for (std::size_t i = 0; i < groups.size() && i < namesInMessage; ++i) names += (i ? ", " : "") + groups[i].name;
  throw invalidArgs("No contact group named \"" + wanted + "\". Groups on this Mac: " + names + ".");
}

}  // namespace

Json listContacts(ContactStore& store, const Params& params) {
  const std::int64_t limit = std::clamp<std::int64_t>(params.integer("limit").value_or(defaultLimit), 1, maxLimit);
  std::optional<std::string> groupId;
  std::optional<std::string> groupName;
  if (auto wanted = params.string("group")) {
    // The vector is kept in a local because group refers into it; the identifier and name are
    // copied out before it goes away.
    const auto groups = mappingErrors(std::nullopt, [&] { return store.groups(); });
    const ContactGroup& group = groupNamed(groups, *wanted);
    groupId = group.identifier;
    groupName = group.name;
  }
  std::optional<ContactSearch> search;
  if (auto text = params.string("search")) search.emplace(*text);
  std::int64_t total = 0;
  Json rows = Json::array();
  // Returns true even once the rows are full, since total has to count the matches beyond the
  // limit. With 120 matches and a limit of 50 the reply says total 120, returned 50, truncated
  // true.
  const auto row = [&](const Contact& c) {
    ++total;
    if (static_cast<std::int64_t>(rows.size()) < limit) rows.push_back(contactSummary(c));
    return true;
  };
  if (search) eachMatch(store, groupId, *search, true, row);
  else eachContact(store, summaryKeys(), groupId, row);
  // Read before the reply is built, because rows is moved into it there.
  const auto returned = static_cast<std::int64_t>(rows.size());
  Json reply{{"total", total}, {"returned", returned}, {"truncated", returned < total}, {"contacts", std::move(rows)}};
  if (groupName) reply["group"] = *groupName;
  return reply;
}

// An id takes precedence over a name. A name that stays ambiguous is not an error: the reply then
// carries candidates and a hint to call again with an id.
Json getContact(ContactStore& store, const Params& params) {
  if (auto id = params.string("id")) return contactDetail(loadDetail(store, *id));
  const auto name = params.string("name");
  if (!name) throw invalidArgs("name is required");
  const NameMatches matches = findByName(store, *name);
  const Contact* chosen = nullptr;
  // A sole match is taken even if it is not exact. Otherwise a sole exact match wins: of 3 matches
  // with 1 exact, that one is chosen, while 3 with 2 exact go on to the candidates.
  if (matches.all.size() == 1) chosen = &matches.all.front();
  else if (matches.exact.size() == 1) chosen = &matches.exact.front();
  // The match serves for its identifier alone; the row is built from a new fetch with the detail
  // keys.
  if (chosen != nullptr) return contactDetail(loadDetail(store, chosen->identifier));
  if (matches.all.empty()) {
    throw invalidArgs("No contact on this Mac matches the name \"" + *name +
                      "\". Try contacts.list with a shorter search (it also matches emails and phone numbers).");
  }
  Json candidates = Json::array();
  for (std::size_t i = 0; i < matches.all.size() && i < maxCandidates; ++i)
    candidates.push_back(contactSummary(matches.all[i]));
  const std::string total = std::to_string(matches.all.size());
  return Json{{"multiple", true},
              {"total", matches.all.size()},
              {"candidates", std::move(candidates)},
              {"hint", total + " contacts match \"" + *name +
                           "\". Pick the right one (ask the person if unsure) and call contacts.get again with its id."}};
}

// Tries with the note first and again without it if the store refuses the keys. A denied
// permission keeps its own error from contactsError; other failures are reported as a missing
// card, with the store's text in parentheses.
Json meContact(ContactStore& store) {
  const auto fail = [](const std::exception& error) -> HelperError {
    const auto* failure = dynamic_cast<const ContactStoreError*>(&error);
    if (failure != nullptr && failure->code == contact_error::authorizationDenied) return contactsError(error);
    return HelperError(code::executionFailed, std::string("This Mac has no \"My Card\" in Contacts (") + error.what() +
                                                  "). The person can set one in Contacts → Card → Make This My Card.");
  };
  try {
    return contactDetail(store.unifiedMeContact(detailKeys(true)));
  } catch (const ContactStoreError& error) {
    // Only unauthorizedKeys gets past this handler, to the second attempt below.
    if (error.code != contact_error::unauthorizedKeys) throw fail(error);
  } catch (const std::exception& error) {
    throw fail(error);
  }
  try {
    return contactDetail(store.unifiedMeContact(detailKeys(false)));
  } catch (const std::exception& error) {
    throw fail(error);
  }
}

}  // namespace mirl
