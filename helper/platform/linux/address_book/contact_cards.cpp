/*
 * Converts between vCards and Contact records in both directions, derives display names and sort
 * keys, and applies the privacy state to contact keys. Reading fills a whole Contact from the card
 * and then narrows it to the keys asked for. Writing reads the card the same way first, lays the
 * caller's keys over that result, and rewrites just the property families whose fields differ, so
 * untouched lines stay as they were. A new card takes the same route from an empty Card. Reader
 * and writer must therefore agree on property names: a field read from one property and written to
 * another would be lost or doubled at the next edit.
 */
#include "platform/linux/address_book/contact_cards.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <type_traits>

#include "platform/contact_fields.h"
#include "platform/contact_formatter.h"
#include "platform/linux/address_book/vcard/dates.h"
#include "platform/linux/address_book/vcard/groups.h"
#include "platform/linux/address_book/vcard/labels.h"
#include "platform/linux/address_book/vcard/write.h"
#include "platform/linux/address_book/vcard/photo.h"
#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl {
namespace {

using vcard::Card;
using vcard::Property;
using vcard::sameName;

// An ANNIVERSARY property is read as a date entry with this label, and a later rewrite of the
// dates stores it as an X-ABDATE line carrying the label.
constexpr std::string_view anniversaryLabel = "_$!<Anniversary>!$_";

// Both visits use the same key, so at run time they reach the same field. The generic lambdas are
// still instantiated for every pair of field types, and the type check keeps the mismatched pairs,
// whose assignment would not compile, out of the code.
void copyKey(Contact& to, const Contact& from, ContactKey key) {
  visitContactField(to, key, [&](auto& target) {
    visitContactField(from, key, [&](const auto& source) {
      if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::decay_t<decltype(source)>>) target = source;
    });
  });
}

// A missing property and an empty one both read as "", so callers cannot tell them apart.
std::string text(const Card& card, std::string_view name) { return card.text(name).value_or(""); }

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 would be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Gives exactly one entry per property, in card order, even when the value reads as empty.
// keptEntries returns positions in this list and removeLabelled takes them as positions among the
// card's properties, so skipping an entry here would make an edit keep the wrong lines.
template <typename T, typename Read>
std::vector<Labeled<T>> labelled(const Card& card, std::string_view name, Read read) {
  std::vector<Labeled<T>> out;
  for (const Property* p : card.all(name)) out.push_back({vcard::labelOf(card, *p), read(*p)});
  return out;
}

// Empty parts leave no blank line: "", "Apt 4" and "1 Main St" give "Apt 4\n1 Main St".
std::string joinLines(std::initializer_list<const std::string*> parts) {
  std::string out;
  for (const std::string* part : parts) {
    if (part->empty()) continue;
    if (!out.empty()) out += '\n';
    out += *part;
  }
  return out;
}

// PostalAddress has no place for the PO box and the extended part, so they become leading lines of
// the street. The country code is not part of ADR; it comes from the X-ABADR companion and is ""
// when there is none.
PostalAddress postalOf(const Card& card, const Property& adr) {
  const vcard::Address a = vcard::addressOf(adr);
  return {.street = joinLines({&a.poBox, &a.extended, &a.street}),
          .city = a.locality,
          .state = a.region,
          .postalCode = a.postalCode,
          .country = a.country,
          .isoCountryCode = lower(vcard::companionOf(card, adr, "X-ABADR").value_or(""))};
}

// A date of a labelled date entry; "YYYY-MM" and "--MM" keep the parts they have.
DateParts datePartsOf(const Property& p) {
  if (auto date = vcard::dateOf(p)) return {date->year, date->month, date->day};
  DateParts parts;
  const std::string value = vcard::unescapeText(p.value);
  int year = 0, month = 0;
  char tail = 0;
  // The trailing %c detects leftover text: "2020-05" converts two items and is accepted, while
  // "2020-05-xx" converts three and is refused. "--05" fails this pattern at its second dash and
  // goes on to the next one, which uses the same trick with one item.
  if (std::sscanf(value.c_str(), "%4d-%2d%c", &year, &month, &tail) == 2) {
    parts.year = year;
    parts.month = month;
  } else if (std::sscanf(value.c_str(), "--%2d%c", &month, &tail) == 1) {
    parts.month = month;
  }
  return parts;
}

// The counterpart of datePartsOf. `form` matters for dates with a month and a day, with or without
// a year; partial ones have a fixed shape, so year 2020 with month 5 gives "2020-05" and month 5
// alone gives "--05". A day without a month is not written.
std::string dateValueText(const DateParts& d, vcard::DateForm form) {
  if (d.month && d.day) return vcard::dateText({d.year, *d.month, *d.day}, form);
  char out[32];
  if (d.year && d.month) std::snprintf(out, sizeof out, "%04d-%02d", *d.year, *d.month);
  else if (d.month) std::snprintf(out, sizeof out, "--%02d", *d.month);
  else if (d.year) std::snprintf(out, sizeof out, "%04d", *d.year);
  else return {};
  return out;
}

// An X-SERVICE-TYPE parameter wins over the URI scheme, because the scheme is written lowercased
// and stripped of punctuation while the parameter keeps the service's own spelling. Without it,
// "aim:joe" gives service "aim" and name "joe". The split is at the first colon, so later colons
// stay in the name.
InstantMessageAddress imOf(const Property& p) {
  std::string value = vcard::unescapeText(p.value);
  std::string service = p.param("X-SERVICE-TYPE").value_or("");
  const auto colon = value.find(':');
  if (colon != std::string::npos) {
    if (service.empty()) service = value.substr(0, colon);
    value.erase(0, colon + 1);
  }
  return {service, value};
}

// Any one of these marks is enough, which is why writing the type has to clear both properties.
bool isCompany(const Card& card) {
  const std::string showAs = text(card, "X-ABSHOWAS");
  const std::string kind = text(card, "KIND");
  return sameName(showAs, "COMPANY") || sameName(kind, "org") || sameName(kind, "organization");
}

void readNames(const Card& card, Contact& c) {
  // N is preferred whenever it is there, even if its parts are empty. The fallback to FN is
  // skipped for companies, whose FN would otherwise turn up as a person's given name.
  if (const Property* n = card.first("N")) {
    const vcard::Name name = vcard::nameOf(*n);
    c.familyName = name.family;
    c.givenName = name.given;
    c.middleName = name.additional;
    c.namePrefix = name.prefixes;
    c.nameSuffix = name.suffixes;
  } else if (!isCompany(card)) {
    c.givenName = text(card, "FN");  // a card with FN alone still names its person
  }
  if (const Property* org = card.first("ORG")) {
    const vcard::Organization o = vcard::organizationOf(*org);
    c.organizationName = o.name;
    // Only the first unit has a field in Contact; further units are not read.
    if (!o.units.empty()) c.departmentName = o.units.front();
  }
}

// Every key read from the card; `keys` then says which of them the caller sees.
Contact fullContact(const Card& card, const std::string& identifier) {
  Contact c;
  c.identifier = identifier;
  // All keys are marked as present here; keepOnly narrows the set afterwards.
  c.keys = KeySet::everything();
  c.type = isCompany(card) ? ContactType::organization : ContactType::person;
  readNames(card, c);
  c.previousFamilyName = text(card, "X-MAIDENNAME");
  c.nickname = text(card, "NICKNAME");
  c.phoneticGivenName = text(card, "X-PHONETIC-FIRST-NAME");
  c.phoneticMiddleName = text(card, "X-PHONETIC-MIDDLE-NAME");
  c.phoneticFamilyName = text(card, "X-PHONETIC-LAST-NAME");
  c.jobTitle = text(card, "TITLE");
  const auto plain = [](const Property& p) { return vcard::unescapeText(p.value); };
  c.emailAddresses = labelled<std::string>(card, "EMAIL", plain);
  c.phoneNumbers = labelled<std::string>(card, "TEL", vcard::phoneNumberOf);
  c.postalAddresses = labelled<PostalAddress>(card, "ADR", [&](const Property& p) { return postalOf(card, p); });
  c.urlAddresses = labelled<std::string>(card, "URL", plain);
  c.relations = labelled<std::string>(card, "X-ABRELATEDNAMES", plain);
  // Profiles get no label: TYPE holds the service, X-USER the user name and the value the URL, and
  // Family::social writes them back to the same places.
  for (const Property* p : card.all("X-SOCIALPROFILE"))
    c.socialProfiles.push_back({std::nullopt, {p->param("TYPE").value_or(""), p->param("X-USER").value_or(""), plain(*p)}});
  c.instantMessageAddresses = labelled<InstantMessageAddress>(card, "IMPP", imOf);
  c.dates = labelled<DateParts>(card, "X-ABDATE", datePartsOf);
  for (const Property* p : card.all("ANNIVERSARY")) c.dates.push_back({std::string(anniversaryLabel), datePartsOf(*p)});
  // A BDAY that dateOf cannot read leaves the birthday unset. An edit that sets no birthday then
  // sees no difference, so the line stays in the card as it is.
  if (const Property* bday = card.first("BDAY"))
    if (auto date = vcard::dateOf(*bday)) c.birthday = DateParts{date->year, date->month, date->day};
  c.note = text(card, "NOTE");
  if (const Property* photo = card.first("PHOTO"))
    if (auto picture = vcard::photoOf(*photo)) c.imageData = picture->bytes;
  return c;
}

}  // namespace

// Resets each unwanted field by copying it from an empty Contact, so a dropped key leaves its
// default value behind and not the card's. The identifier is kept and marked present whether or
// not it was asked for.
void keepOnly(Contact& c, const KeySet& keys) {
  const Contact empty;
  for (ContactKey key : KeySet::everything().list())
    if (!keys.has(key) && key != ContactKey::identifier) copyKey(c, empty, key);
  c.keys = keys;
  c.keys.add(ContactKey::identifier);
}

namespace {

// The property groups each key lives in; keys of one group are written together.
enum class Family { name, org, type, single, emails, phones, addresses, urls, social, ims, relations, dates, birthday, photo, none };

// A key not listed here falls to Family::single. It then needs an entry in both singleProperty and
// singleValue, since writeFamily dereferences the pointer singleValue returns.
Family familyOf(ContactKey key) {
  switch (key) {
    case ContactKey::namePrefix:
    case ContactKey::givenName:
    case ContactKey::middleName:
    case ContactKey::familyName:
    case ContactKey::nameSuffix: return Family::name;
    case ContactKey::organizationName:
    case ContactKey::departmentName: return Family::org;
    case ContactKey::contactType: return Family::type;
    case ContactKey::emailAddresses: return Family::emails;
    case ContactKey::phoneNumbers: return Family::phones;
    case ContactKey::postalAddresses: return Family::addresses;
    case ContactKey::urlAddresses: return Family::urls;
    case ContactKey::socialProfiles: return Family::social;
    case ContactKey::instantMessageAddresses: return Family::ims;
    case ContactKey::relations: return Family::relations;
    case ContactKey::dates: return Family::dates;
    case ContactKey::birthday: return Family::birthday;
    case ContactKey::imageData: return Family::photo;
    case ContactKey::identifier: return Family::none;
    default: return Family::single;
  }
}

// These names must match the ones fullContact reads, and the keys must match those of singleValue
// below.
const char* singleProperty(ContactKey key) {
  switch (key) {
    case ContactKey::previousFamilyName: return "X-MAIDENNAME";
    case ContactKey::nickname: return "NICKNAME";
    case ContactKey::phoneticGivenName: return "X-PHONETIC-FIRST-NAME";
    case ContactKey::phoneticMiddleName: return "X-PHONETIC-MIDDLE-NAME";
    case ContactKey::phoneticFamilyName: return "X-PHONETIC-LAST-NAME";
    case ContactKey::jobTitle: return "TITLE";
    case ContactKey::note: return "NOTE";
    default: return nullptr;
  }
}

const std::string* singleValue(const Contact& c, ContactKey key) {
  switch (key) {
    case ContactKey::previousFamilyName: return &c.previousFamilyName;
    case ContactKey::nickname: return &c.nickname;
    case ContactKey::phoneticGivenName: return &c.phoneticGivenName;
    case ContactKey::phoneticMiddleName: return &c.phoneticMiddleName;
    case ContactKey::phoneticFamilyName: return &c.phoneticFamilyName;
    case ContactKey::jobTitle: return &c.jobTitle;
    case ContactKey::note: return &c.note;
    default: return nullptr;
  }
}

// Whether the card writes its numbers as 4.0 tel: URIs (TEL;VALUE=uri:tel:+1-555), so new ones
// are written so too.
bool writesTelUris(const Card& card) {
  if (!card.isVersion4()) return false;
  // One tel: line is enough to settle the form for all new numbers, even if the card mixes both.
  for (const Property* tel : card.all("TEL"))
    if (sameName(tel->param("VALUE").value_or(""), "uri")) return true;
  return false;
}

// The leading entries of the new list that the card already holds, in that order: for each, the
// position of its old entry. Those keep their lines; the rest of the list is written anew after
// them, so the card's order stays the list's.
template <typename T>
std::vector<std::size_t> keptEntries(const std::vector<Labeled<T>>& before, const std::vector<Labeled<T>>& after) {
  std::vector<std::size_t> kept;
  auto from = before.begin();
  for (const auto& entry : after) {
    // The search starts after the last match, so kept positions only rise and two equal entries
    // need two old lines. With [a, b, c] before and [a, c, d] after, this gives 0 and 2, and d is
    // written anew. With [b, a] after, it gives 1 alone: a lies before b in the card, so it has to
    // be rewritten behind it.
    const auto same = std::find(from, before.end(), entry);
    // Stopping at the first new entry keeps the result a prefix of the new list; the writers rely
    // on this when they skip kept.size() entries and write the rest.
    if (same == before.end()) break;
    kept.push_back(static_cast<std::size_t>(same - before.begin()));
    from = same + 1;
  }
  return kept;
}

// Runs `append`, which adds a list's new properties at the end of the card, and moves what it
// added to `at` (from removeLabelled), so that the list is written where it stood instead of
// after the card's last line (most often REV). Without a place the list is new to the card and
// stays at the end.
template <typename Append>
void writeListAt(Card& card, std::optional<std::size_t> at, Append append) {
  // Taken before `append` runs, so it marks where the new properties begin. `at` must already
  // count positions after the old lines were removed.
  const std::size_t end = card.properties.size();
  append();
  if (at && *at < end) {
    // Fetched after `append`, since adding properties may reallocate the vector. For [FN, REV]
    // with `at` 1 and two added numbers, the card goes from [FN, REV, T1, T2] to [FN, T1, T2,
    // REV].
    const auto first = card.properties.begin();
    std::rotate(first + static_cast<std::ptrdiff_t>(*at), first + static_cast<std::ptrdiff_t>(end), card.properties.end());
  }
}

void writeTexts(Card& card, std::string_view name, const std::vector<Labeled<std::string>>& before,
                const std::vector<Labeled<std::string>>& values) {
  // Has to be decided before removeLabelled runs, because the TEL lines that show the card's style
  // may be the ones removed.
  const bool telUris = sameName(name, "TEL") && writesTelUris(card);
  // INTERNET is a 3.0 type; 4.0 knows only addresses.
  const bool internet = sameName(name, "EMAIL") && !card.isVersion4();
  const std::vector<std::size_t> kept = keptEntries(before, values);
  const auto at = vcard::removeLabelled(card, name, kept);
  writeListAt(card, at, [&] {
    // Kept entries still have their lines in the card, so writing begins with the first entry
    // after them.
    for (auto v = values.begin() + static_cast<std::ptrdiff_t>(kept.size()); v != values.end(); ++v) {
      Property p = vcard::textProperty(name, v->value);
      if (telUris) {
        p.value = "tel:" + v->value;  // a URI, not text: nothing in it is escaped
        p.setParam("VALUE", {"uri"});
      }
      if (internet) p.setParam("TYPE", {"INTERNET"});
      vcard::Property& added = vcard::addLabelled(card, std::move(p), v->label);
      // Labelling may have changed TYPE, so INTERNET is checked again and, if gone, put in front
      // of the types now there.
      if (internet && !added.hasType("INTERNET")) {
        auto types = added.paramValues("TYPE");
        types.insert(types.begin(), "INTERNET");
        added.setParam("TYPE", types);
      }
    }
  });
}

// Works like writeTexts. The street is written whole, including any PO box or extended lines that
// postalOf joined into it, and those two parts of ADR are left empty.
void writeAddresses(Card& card, const std::vector<Labeled<PostalAddress>>& before,
                    const std::vector<Labeled<PostalAddress>>& values) {
  const std::vector<std::size_t> kept = keptEntries(before, values);
  const auto at = vcard::removeLabelled(card, "ADR", kept);
  writeListAt(card, at, [&] {
    for (auto v = values.begin() + static_cast<std::ptrdiff_t>(kept.size()); v != values.end(); ++v) {
      const PostalAddress& a = v->value;
      vcard::Address adr{.poBox = {}, .extended = {}, .street = a.street, .locality = a.city, .region = a.state,
                         .postalCode = a.postalCode, .country = a.country};
      vcard::addLabelled(card, vcard::addressProperty(adr), v->label);
      // An empty code gets no companion, which postalOf reads back as an empty code.
      if (!a.isoCountryCode.empty()) vcard::setCompanion(card, card.properties.size() - 1, "X-ABADR", a.isoCountryCode);
    }
  });
}

// Judges the picture by its leading bytes; rfind with position 0 is a prefix test that does not
// search further. Unrecognised or empty data gives an empty format name.
std::string photoFormat(const std::string& bytes) {
  if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "JPEG";
  if (bytes.rfind("\x89PNG", 0) == 0) return "PNG";
  if (bytes.rfind("GIF8", 0) == 0) return "GIF";
  return {};
}

// Writes the properties of one family from `c`; `before` is what the card held.
void writeFamily(Card& card, Family family, const Contact& before, const Contact& c, ContactKey key) {
  switch (family) {
    case Family::name:
      card.put(vcard::nameProperty({c.familyName, c.givenName, c.middleName, c.namePrefix, c.nameSuffix}, card.first("N")));
      break;
    case Family::org:
      // ORG holds both fields, so it is removed only when both are empty; a department without an
      // organization still keeps the property.
      if (!c.organizationName.empty() || !c.departmentName.empty())
        card.put(vcard::organizationProperty({c.organizationName, {c.departmentName}}, card.first("ORG")));
      else
        card.remove("ORG");
      break;
    case Family::type:
      // Both marks go, since a leftover one could make isCompany still see a company after a
      // change to person. A company is then marked by X-ABSHOWAS alone.
      card.remove("X-ABSHOWAS");
      card.remove("KIND");
      if (c.type == ContactType::organization) card.add(vcard::textProperty("X-ABSHOWAS", "COMPANY"));
      break;
    case Family::single: card.setText(singleProperty(key), *singleValue(c, key)); break;
    case Family::emails: writeTexts(card, "EMAIL", before.emailAddresses, c.emailAddresses); break;
    case Family::phones: writeTexts(card, "TEL", before.phoneNumbers, c.phoneNumbers); break;
    case Family::addresses: writeAddresses(card, before.postalAddresses, c.postalAddresses); break;
    case Family::urls: writeTexts(card, "URL", before.urlAddresses, c.urlAddresses); break;
    case Family::relations: writeTexts(card, "X-ABRELATEDNAMES", before.relations, c.relations); break;
    // No kept positions are passed, so any change to the profiles rewrites the whole list. The
    // removal is an argument, so it is finished before writeListAt measures the card.
    case Family::social: writeListAt(card, vcard::removeLabelled(card, "X-SOCIALPROFILE"), [&] {
        for (const auto& s : c.socialProfiles) {
          Property p = vcard::textProperty("X-SOCIALPROFILE", s.value.urlString);
          if (!s.value.service.empty()) p.setParam("TYPE", {s.value.service});
          if (!s.value.username.empty()) p.setParam("X-USER", {s.value.username});
          card.add(std::move(p));
        }
      });
      break;
    case Family::ims: writeListAt(card, vcard::removeLabelled(card, "IMPP"), [&] {
        for (const auto& im : c.instantMessageAddresses) {
          // Builds a URI scheme from the service name: "Google Talk" becomes "googletalk". If no
          // usable character remains, "x-apple" stands in. The original spelling goes into
          // X-SERVICE-TYPE, where imOf looks first.
          std::string scheme = lower(im.value.service);
          std::erase_if(scheme, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)) && ch != '-'; });
          Property p = vcard::textProperty("IMPP", (scheme.empty() ? "x-apple" : scheme) + ":" + im.value.username);
          if (!im.value.service.empty()) p.setParam("X-SERVICE-TYPE", {im.value.service});
          vcard::addLabelled(card, std::move(p), im.label);
        }
      });
      break;
    case Family::dates: {
      // Dates are written as X-ABDATE lines, where those stood, else where ANNIVERSARY did.
      const auto anniversary = vcard::removeLabelled(card, "ANNIVERSARY");
      const auto dates = vcard::removeLabelled(card, "X-ABDATE");
      // The ANNIVERSARY position was taken before the X-ABDATE lines were removed. It is used only
      // when there were none to remove, so nothing has shifted it.
      writeListAt(card, dates ? dates : anniversary, [&] {
        for (const auto& d : c.dates)
          vcard::addLabelled(card,
                             Property{.group = {}, .name = "X-ABDATE", .params = {},
                                      .value = dateValueText(d.value, vcard::dateFormOf(card))},
                             d.label);
      });
      break;
    }
    case Family::birthday:
      // The year may be missing, but without both month and day there is no birthday to write and
      // BDAY is removed.
      if (c.birthday && c.birthday->month && c.birthday->day)
        card.put(vcard::dateProperty("BDAY", {c.birthday->year, *c.birthday->month, *c.birthday->day},
                                     vcard::dateFormOf(card)));
      else
        card.remove("BDAY");
      break;
    case Family::photo:
      if (c.imageData) card.put(vcard::photoProperty({photoFormat(*c.imageData), *c.imageData}));
      else card.remove("PHOTO");
      break;
    case Family::none: break;
  }
}

}  // namespace

// Every field is read whatever `keys` holds; narrowing comes last, so a smaller key set does not
// save parsing.
Contact contactFromCard(const Card& card, const std::string& identifier, const KeySet& keys) {
  Contact c = fullContact(card, identifier);
  keepOnly(c, keys);
  return c;
}

// The first of these that is not empty wins: full name, organization, first e-mail address, first
// phone number. It sees only the fields the contact holds, so a contact narrowed by keepOnly can
// give a different name or none.
std::string cardDisplayName(const Contact& c) {
  if (auto full = formattedFullName(c)) return *full;
  if (!c.organizationName.empty()) return c.organizationName;
  if (!c.emailAddresses.empty()) return c.emailAddresses.front().value;
  if (!c.phoneNumbers.empty()) return c.phoneNumbers.front().value;
  return {};
}

namespace {

// Case-insensitive ASCII sort text; other characters compare by their bytes.
std::string sortText(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string contactSortKey(const Card& card, const std::string& identifier) {
  KeySet keys{ContactKey::familyName, ContactKey::givenName, ContactKey::organizationName, ContactKey::contactType,
              ContactKey::emailAddresses, ContactKey::phoneNumbers};
  // The cardDisplayName fallback below formats a full name, which needs more name keys than the
  // ones listed above.
  keys.add(fullNameKeys());
  const Contact c = contactFromCard(card, identifier, keys);
  std::string first = c.familyName.empty() ? c.givenName : c.familyName;
  // Companies sort by organization name, people only when they have neither family nor given name.
  // A company without an organization name keeps the personal name found so far.
  if (c.type == ContactType::organization || first.empty()) first = c.organizationName.empty() ? first : c.organizationName;
  if (first.empty()) first = cardDisplayName(c);
  // Ada Lovelace gives "lovelace", "ada" and the identifier, joined by a separator that sorts
  // before printable characters, so "li" comes before "lin" whatever follows. The identifier keeps
  // its case and orders contacts with equal names.
  return sortText(first) + '\x1f' + sortText(c.givenName) + '\x1f' + c.identifier;
}

// Applies the contact's keys to the card. Fields whose keys the contact lacks keep the card's
// values, so a partial contact never clears what it does not mention.
void writeContactIntoCard(Card& card, const Contact& contact) {
  const Contact before = fullContact(card, contact.identifier);
  Contact merged = before;
  for (ContactKey key : contact.keys.list()) copyKey(merged, contact, key);
  std::vector<Family> written;
  for (ContactKey key : contact.keys.list()) {
    // Unchanged fields are skipped, so their lines keep parameters and formatting that Contact has
    // no field for.
    if (key == ContactKey::identifier || sameContactField(before, merged, key)) continue;
    const Family family = familyOf(key);
    // The first changed key of a family writes all of it from `merged`: new given and family names
    // cause one write of N. Family::single is exempt because each of its keys has a property of
    // its own.
    if (family != Family::single && std::find(written.begin(), written.end(), family) != written.end()) continue;
    written.push_back(family);
    writeFamily(card, family, before, merged, key);
  }
  // A card gets the names its version requires (N in 2.1 and 3.0, FN in 3.0 and 4.0), and no
  // others unasked.
  const bool legacy = card.version.starts_with("2");
  // Checked after the loop, which may already have written N. The key passed is ignored for this
  // family. For a person's card with FN alone, readNames put that text in the given name, so it
  // becomes the given part of the new N unless the contact changed it.
  if (!card.first("N") && !card.isVersion4()) writeFamily(card, Family::name, before, merged, ContactKey::givenName);
  // FN is what other programs show; a name someone chose there stays until the name shown here
  // changes.
  if (!card.first("FN") && !legacy)
    card.properties.insert(card.properties.begin(), vcard::textProperty("FN", cardDisplayName(merged)));
  else if (cardDisplayName(before) != cardDisplayName(merged))
    card.put(vcard::textProperty("FN", cardDisplayName(merged)));
}

Card cardOfContact(const Contact& contact) {
  Card card;
  // The UID is added here because writeContactIntoCard passes over the identifier key. Without an
  // identifier the card gets no UID.
  if (!contact.identifier.empty()) card.add(vcard::textProperty("UID", contact.identifier));
  writeContactIntoCard(card, contact);
  return card;
}

KeySet withheldKeys(PrivacyState& privacy) {
  KeySet keys;
  // Names that contactKeyNamed does not know are passed over.
  for (const auto& name : privacy.withheldContactKeys())
    if (auto key = contactKeyNamed(name)) keys.add(*key);
  return keys;
}

// Throws if access as a whole is not granted, and otherwise if even one requested key is withheld;
// the request is then refused entirely, not trimmed.
void checkContactAccess(PrivacyState& privacy, const KeySet& keys) {
  const AuthorizationState state = privacy.state(PrivacyKind::contacts);
  if (state == AuthorizationState::denied || state == AuthorizationState::restricted ||
      state == AuthorizationState::notDetermined)
    throw ContactStoreError(contact_error::authorizationDenied, "Access Denied");
  if (!keys.intersect(withheldKeys(privacy)).empty())
    throw ContactStoreError(contact_error::unauthorizedKeys, "Unauthorized Keys");
}

// Unlike checkContactAccess, this drops withheld keys quietly, so an export goes ahead with the
// remaining fields.
KeySet exportedVCardKeys(PrivacyState& privacy) {
  KeySet keys = KeySet::everything();
  for (ContactKey key : withheldKeys(privacy).list()) keys.remove(key);
  return keys;
}

// Cards follow the order of `contacts`. Each holds only fields whose keys its contact carries, so
// what a caller narrowed away stays out of the text, the FN built from those fields included.
std::string vCardTextOf(const std::vector<Contact>& contacts) {
  std::vector<vcard::Card> cards;
  for (const Contact& contact : contacts) cards.push_back(cardOfContact(contact));
  return vcard::writeCards(cards);
}

}  // namespace mirl
