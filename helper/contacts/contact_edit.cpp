/*
 * Turns the loosely typed parameters of a create or update request into checked values, and later
 * writes them into a contact. The constructor does the checking, so bad input throws before a
 * contact is touched; apply has one check left, that a scalar's key was fetched. A parameter that
 * is absent leaves its property alone, while one that is present but empty clears it: "" for a
 * text, [] for a list. The edit keeps pointers into the shared scalar table, which therefore has
 * to stay put for the life of the process.
 */
#include "contacts/contact_edit.h"

#include <charconv>

#include "bridge/helper_error.h"
#include "contacts/labels.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// The error message in entries() spells this number out, so the two have to change together.
constexpr std::size_t maxEntries = 50;

// Getter and setter come from the same member pointer, so they cannot end up on different
// properties. Both lambdas copy the pointer and stay valid after this function returns.
ScalarField field(const char* param, ContactKey key, const char* zh, std::string Contact::*member) {
  return {param, key, zh, [member](const Contact& c) { return c.*member; },
          [member](Contact& c, const std::string& v) { c.*member = v; }};
}

// A member of an entry object that is a text, trimmed; empty when missing or not a text.
std::string textIn(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? trimmedText(it->get<std::string>()) : std::string();
}

// A label that is missing or not a text means no label, not an error; a text goes through
// labelConstant for the given kind.
std::optional<std::string> labelIn(const Json& entry, LabelKind kind) {
  const auto it = entry.find("label");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return labelConstant(it->get<std::string>(), kind);
}

// The value of an entry when it is a text; absent otherwise.
std::optional<std::string> valueIn(const Json& entry) {
  const auto it = entry.find("value");
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return trimmedText(it->get<std::string>());
}

Labeled<std::string> emailEntry(const Json& entry) {
  auto value = valueIn(entry);
  // An '@' anywhere in the trimmed text is enough; an empty text fails here too.
  if (!value || value->find('@') == std::string::npos)
    throw invalidArgs("emails: every entry needs a value that is an email address");
  return {labelIn(entry, LabelKind::email), *value};
}

Labeled<std::string> phoneEntry(const Json& entry) {
  auto value = valueIn(entry);
  // The digits serve the test alone. The stored value keeps the spacing and punctuation it came
  // with.
  if (!value || digitsOf(*value).empty()) throw invalidArgs("phones: every entry needs a value with digits");
  return {labelIn(entry, LabelKind::phone), *value};
}

Labeled<PostalAddress> addressEntryOf(const Json& entry) {
  // The initialisers are positional and must follow the order in which PostalAddress declares its
  // members.
  PostalAddress a{textIn(entry, "street"), textIn(entry, "city"),    textIn(entry, "state"),
                  textIn(entry, "zip"),    textIn(entry, "country"), lowerCased(textIn(entry, "countryCode"))};
  // The country code does not count as content: an entry with nothing but a countryCode is
  // refused.
  if (a.street.empty() && a.city.empty() && a.state.empty() && a.postalCode.empty() && a.country.empty())
    throw invalidArgs("addresses: every entry needs at least one of street, city, state, zip, country");
  return {labelIn(entry, LabelKind::address), std::move(a)};
}

Labeled<std::string> urlEntry(const Json& entry) {
  auto value = valueIn(entry);
  if (!value || value->empty()) throw invalidArgs("urls: every entry needs a value");
  return {labelIn(entry, LabelKind::url), *value};
}

// Keeps "no key" apart from "empty array": the first gives nullopt, the second an empty vector,
// which apply writes as a cleared list. An entry that convert refuses throws out of here, so no
// partial list is returned.
template <typename T, typename Convert>
std::optional<std::vector<T>> listOf(const Params& params, const std::string& key, Convert convert) {
  auto objects = entries(params, key);
  if (!objects) return std::nullopt;
  std::vector<T> out;
  for (const Json* entry : *objects) out.push_back(convert(*entry));
  return out;
}

// The text under `key`, when the key is there: it must be a text.
std::optional<std::string> textParam(const Params& params, const std::string& key) {
  const Json* value = params.find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw invalidArgs(key + " must be a string");
  return trimmedText(value->get<std::string>());
}

// The whole piece has to be a number that fits an int. "12" gives 12; "1x" stops before the end,
// "" has no digits and "99999999999" is out of range, so these three give nullopt.
std::optional<int> decimal(const std::string& piece) {
  int value = 0;
  const auto [end, failure] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (piece.empty() || failure != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, and parseBirthday counts on that: "1990-05-17" gives 3 pieces, "--05-17"
// gives 4, namely "", "", "05", "17". Starting with one empty piece keeps back() valid from the
// first character.
std::vector<std::string> splitAtHyphens(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '-') pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

// Drops the entries already labelled as home page before adding the new one at the front, so at
// most one remains. An empty homePage just removes them.
std::vector<Labeled<std::string>> withHomePage(std::vector<Labeled<std::string>> urls, const std::string& homePage) {
  std::erase_if(urls, [](const Labeled<std::string>& u) { return u.label && *u.label == contact_label::homePage; });
  if (!homePage.empty()) urls.insert(urls.begin(), {std::string(contact_label::homePage), homePage});
  return urls;
}

}  // namespace

// Built once, on first use. ContactEdit::scalars holds pointers to these elements, so the vector
// must not be changed afterwards. The order here is also the order in which the constructor checks
// the texts and lostData lists them.
const std::vector<ScalarField>& scalarFields() {
  static const std::vector<ScalarField> fields{
      field("firstName", ContactKey::givenName, "名", &Contact::givenName),
      field("lastName", ContactKey::familyName, "姓", &Contact::familyName),
      field("middleName", ContactKey::middleName, "中间名", &Contact::middleName),
      field("nickname", ContactKey::nickname, "昵称", &Contact::nickname),
      field("organization", ContactKey::organizationName, "公司", &Contact::organizationName),
      field("jobTitle", ContactKey::jobTitle, "职位", &Contact::jobTitle),
      field("department", ContactKey::departmentName, "部门", &Contact::departmentName),
      field("note", ContactKey::note, "备注", &Contact::note),
  };
  return fields;
}

// The pointers refer to elements of the array found in params, so they must not be used after that
// array is gone.
std::optional<std::vector<const Json*>> entries(const Params& params, const std::string& key) {
  const Json* value = params.find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_array()) throw invalidArgs(key + " must be an array");
  if (value->size() > maxEntries) throw invalidArgs(key + ": at most 50 entries");
  std::vector<const Json*> out;
  for (const Json& entry : *value) {
    if (!entry.is_object()) throw invalidArgs(key + ": every entry must be an object");
    out.push_back(&entry);
  }
  return out;
}

DateParts parseBirthday(const std::string& text) {
  const std::vector<std::string> pieces = splitAtHyphens(text);
  const auto badFormat = [&] {
    return invalidArgs("birthday must be \"YYYY-MM-DD\" or \"--MM-DD\" (no year), got " + text);
  };
  DateParts date;
  // The prefix test is needed besides the count, as "1-2-3-4" also splits into 4 pieces. The first
  // two pieces are empty here and the year stays absent.
  if (text.rfind("--", 0) == 0 && pieces.size() == 4) {
    date.month = decimal(pieces[2]);
    date.day = decimal(pieces[3]);
    if (!date.month || !date.day) throw badFormat();
  } else if (pieces.size() == 3 && pieces[0].size() == 4) {
    // Only the year has a fixed width, so "1990-5-7" is read as 1990, 5, 7.
    date.year = decimal(pieces[0]);
    date.month = decimal(pieces[1]);
    date.day = decimal(pieces[2]);
    if (!date.year || !date.month || !date.day) throw badFormat();
  } else {
    throw badFormat();
  }
  // Both branches above have thrown unless month and day are set, so they can be dereferenced
  // here.
  if (*date.month < 1 || *date.month > 12 || *date.day < 1 || *date.day > 31)
    throw invalidArgs("birthday has an impossible month/day: " + text);
  return date;
}

// The order of the reads decides which fault is reported when there are several: scalars in table
// order, then emails, phones, addresses, urls, homePage and birthday.
ContactEdit::ContactEdit(const Params& params, bool allowCompany) {
  for (const ScalarField& f : scalarFields())
    if (auto value = textParam(params, f.param)) scalars.emplace_back(&f, std::move(*value));
  emails = listOf<Labeled<std::string>>(params, "emails", emailEntry);
  phones = listOf<Labeled<std::string>>(params, "phones", phoneEntry);
  addresses = listOf<Labeled<PostalAddress>>(params, "addresses", addressEntryOf);
  urls = listOf<Labeled<std::string>>(params, "urls", urlEntry);
  homePage = textParam(params, "homePage");
  if (auto text = textParam(params, "birthday")) {
    // The text is already trimmed, so one of blanks alone also clears the birthday.
    if (text->empty()) birthday = ClearBirthday{};
    else birthday = parseBirthday(*text);
  }
  if (allowCompany) company = params.boolean("company");
}

// A request to clear something is a change too: "emails": [] fills the optional with an empty
// vector, and this returns false.
bool ContactEdit::isEmpty() const {
  return scalars.empty() && !emails && !phones && !addresses && !urls && !homePage && !birthday && !company;
}

void ContactEdit::apply(Contact& contact) const {
  for (const auto& [f, value] : scalars) {
    // Scalars are written one at a time, so a throw here can leave earlier ones already set in the
    // contact.
    if (!contact.has(f->key))
      throw HelperError(code::executionFailed, std::string("This Mac does not let Mirl edit the contact's ") + f->param + ".");
    f->set(contact, value);
  }
  // A given list replaces the contact's whole list; nothing is merged, so entries to be kept must
  // be in the request.
  if (emails) contact.emailAddresses = *emails;
  if (phones) contact.phoneNumbers = *phones;
  if (addresses) contact.postalAddresses = *addresses;
  if (urls) contact.urlAddresses = *urls;
  // Must come after the urls, or their assignment would overwrite the home page. With urls [a] and
  // homePage h the contact ends up with [h, a]; without urls, h joins the entries it already had.
  if (homePage) contact.urlAddresses = withHomePage(contact.urlAddresses, *homePage);
  if (birthday) {
    if (const auto* day = std::get_if<DateParts>(&*birthday)) contact.birthday = *day;
    else contact.birthday.reset();
  }
  if (company) contact.type = *company ? ContactType::organization : ContactType::person;
}

}  // namespace mirl
