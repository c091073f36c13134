// contacts.create, contacts.update and contacts.delete, each asking before anything surprising.
#include "contacts/contact_edit.h"
#include "contacts/contact_methods.h"
#include "contacts/contact_questions.h"
#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/contact_search.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// With twelve contacts of the same name, the question states 12 and names three of them, while the
// error's data lists ten.
constexpr std::size_t namedDuplicates = 3;
constexpr std::size_t listedDuplicates = 10;
constexpr std::size_t itemsInQuestion = 8;

// A missing flag counts as not confirmed, so asking is the default.
bool confirmed(const Params& params) { return params.boolean("confirmed").value_or(false); }

// White space alone counts as empty, and only these three fields count: a contact with just a
// nickname or an email is nameless here.
bool nameless(const Contact& c) {
  return trimmedText(c.givenName).empty() && trimmedText(c.familyName).empty() && trimmedText(c.organizationName).empty();
}

// Errors from the store are mapped with the given id so that a missing contact can be named; a
// creation has no id to pass.
void save(ContactStore& store, SaveRequest& request, const std::optional<std::string>& id) {
  mappingErrors(id, [&] { store.execute(request); });
}

// Texts past `count` are dropped without a sign, so a caller that must show there were more adds
// the total itself.
std::string joinedWith(const std::vector<std::string>& texts, std::size_t count, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size() && i < count; ++i) out += (i ? separator : "") + texts[i];
  return out;
}

// Returns quietly when no contact has the same display name and throws the question otherwise.
// Names are compared squashed, so "Li Wei" and "liwei" count as the same.
void askAboutDuplicates(ContactStore& store, const Contact& fresh) {
  const std::string key = squash(contactDisplayName(fresh));
  std::vector<Contact> same;
  // The walk never stops early, because the question states the full number of matches.
  eachContact(store, summaryKeys(), std::nullopt, [&](const Contact& c) {
    if (squash(contactDisplayName(c)) == key) same.push_back(c);
    return true;
  });
  if (same.empty()) return;
  std::vector<std::string> who;
  Json existing = Json::array();
  for (std::size_t i = 0; i < same.size(); ++i) {
    if (i < namedDuplicates) who.push_back(whoText(same[i]));
    if (i < listedDuplicates) existing.push_back(contactSummary(same[i]));
  }
  throw HelperError(code::needsConfirmation,
                    "通讯录里已经有 " + std::to_string(same.size()) + " 位「" + contactDisplayName(fresh) + "」：" +
                        joinedWith(who, namedDuplicates, "、") + "。还要再新建一个同名联系人吗？",
                    Json{{"existing", std::move(existing)},
                         {"hint", "To change the existing contact use contacts.update with its id; resend with "
                                  "confirmed: true only if the person wants a second contact."}});
}

// Throws the question only when the edit would drop data; additions and plain replacements that
// lostData does not list pass without asking.
void askAboutLosses(const Contact& before, const Contact& after) {
  const std::vector<std::string> lost = lostData(before, after);
  if (lost.empty()) return;
  std::string items = joinedWith(lost, itemsInQuestion, "、");
  // The number is the total, not the remainder: ten losses show eight items followed by " 等 10 项".
  if (lost.size() > itemsInQuestion) items += " 等 " + std::to_string(lost.size()) + " 项";
  throw HelperError(code::needsConfirmation, "修改" + whoText(before) + "会删掉：" + items + "。确定吗？",
                    Json{{"contact", contactSummary(before)},
                         {"removes", lost},
                         {"hint", "emails / phones / addresses / urls replace the whole list. To add an entry, pass "
                                  "the existing entries too (see contacts.get). Resend with confirmed: true only if "
                                  "the person agrees to remove these."}});
}

std::string requiredId(const Params& params) {
  auto id = params.string("id");
  if (!id) throw invalidArgs("id is required");
  return *id;
}

}  // namespace

// The value checks come before the address book is searched, so an unusable request fails with its
// own error rather than a question about duplicates.
Json createContact(ContactStore& store, const Params& params) {
  const ContactEdit edit(params, true);
  Contact fresh = Contact::blank();
  edit.apply(fresh);
  if (nameless(fresh)) throw invalidArgs("At least one of firstName, lastName or organization is required");
  // A company with only a first name passes the nameless check, so its organization is tested
  // separately.
  if (fresh.type == ContactType::organization && trimmedText(fresh.organizationName).empty())
    throw invalidArgs("organization is required when company is true");
  SaveRequest request;
  // Confirming skips both the check here and the one in the store's turn. That second check refers
  // to `fresh` by reference, so `fresh` has to stay alive and unchanged until save returns.
  if (!confirmed(params)) {
    askAboutDuplicates(store, fresh);
    // Asked again in the store's turn: a contact of the same name another request or helper
    // made since is asked about as one made before.
    request.checkInTurn = [&store, &fresh] { askAboutDuplicates(store, fresh); };
  }
  request.addContact(fresh);
  save(store, request, std::nullopt);
  return contactDetail(request.additions.front().contact);
}

// The edit is applied to a copy of the loaded contact, which keeps `before` intact for finding
// losses and for the save request.
Json updateContact(ContactStore& store, const Params& params) {
  const std::string id = requiredId(params);
  const ContactEdit edit(params, false);
  if (edit.isEmpty()) throw invalidArgs("Nothing to change: pass at least one field besides id");
  const Contact before = loadDetail(store, id);
  Contact after = before;
  edit.apply(after);
  // Judged on the merged result: clearing firstName is fine while an organization remains.
  if (nameless(after))
    throw invalidArgs("The contact would be left without firstName, lastName and organization; keep at least one");
  if (!confirmed(params)) askAboutLosses(before, after);
  SaveRequest request;
  request.updateContact(before, after);
  save(store, request, id);
  // The reply shows the edited copy held here; the contact is not fetched again after the save.
  return contactDetail(after);
}

// The contact is loaded even when the request is confirmed: the request needs it, and the reply
// still needs its name once it is deleted.
Json deleteContact(ContactStore& store, const Params& params) {
  const std::string id = requiredId(params);
  const Contact contact = loadContact(store, id, summaryKeys());
  if (!confirmed(params)) {
    throw HelperError(code::needsConfirmation,
                      "要从这台电脑的通讯录里删除" + whoText(contact) + "吗？删除后无法撤销。",
                      Json{{"contact", contactSummary(contact)}});
  }
  SaveRequest request;
  request.deleteContact(contact);
  save(store, request, id);
  return Json{{"deleted", true}, {"id", id}, {"name", contactDisplayName(contact)}};
}

}  // namespace mirl
