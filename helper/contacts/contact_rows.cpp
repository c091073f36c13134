/*
 * Builds the JSON rows for contacts, along with the display name and date texts that other code
 * uses. contactDetail starts from contactSummary and adds to it, so a change to the summary shows
 * in both. A contact holds just the keys it was fetched with, and has() tells an unfetched
 * property from an empty one. Most visibly, emails, phones and addresses are written as arrays
 * even when unfetched, while an unfetched note is flagged.
 */
#include "contacts/contact_rows.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "contacts/address_line.h"
#include "contacts/labels.h"
#include "contacts/text_match.h"
#include "platform/contact_formatter.h"

namespace mirl {
namespace {

// Counted the way firstCharacters counts; a longer note is cut and marked with note_truncated.
constexpr std::size_t noteLimit = 4000;

// {value, label} of a labelled text; the label only when it reads as something.
Json labelledEntry(const std::string& value, const std::optional<std::string>& label) {
  Json entry{{"value", value}};
  if (auto text = labelText(label)) entry["label"] = *text;
  return entry;
}

// An unfetched key gives an empty array, so callers can assign the result without a check of their
// own.
Json labelledList(const Contact& c, ContactKey key, const std::vector<Labeled<std::string>>& values) {
  Json list = Json::array();
  if (!c.has(key)) return list;
  for (const auto& v : values) list.push_back(labelledEntry(v.value, v.label));
  return list;
}

// Leaves the field out when the key was not fetched or the text is blank, so a reader of the row
// never meets an empty string here.
void putTrimmed(Json& row, const char* name, const Contact& c, ContactKey key, const std::string& value) {
  if (!c.has(key)) return;
  std::string clean = trimmedText(value);
  if (!clean.empty()) row[name] = std::move(clean);
}

// Keeps three cases apart: a note that was not fetched sets note_unavailable, an empty one adds
// nothing, and any other is written as text.
void putNote(Json& row, const Contact& c) {
  if (!c.has(ContactKey::note)) {
    row["note_unavailable"] = true;
    return;
  }
  const std::string note = trimmedText(c.note);
  if (note.empty()) return;
  Cut cut = firstCharacters(note, noteLimit);
  row["note"] = std::move(cut.text);
  if (cut.cut) row["note_truncated"] = true;
}

// The lists differ in when they appear: addresses is written in every case, urls whenever it was
// fetched, even if empty, and the others only when the contact has entries.
void putLists(Json& row, const Contact& c) {
  row["addresses"] = addressesOf(c);
  if (c.has(ContactKey::urlAddresses)) row["urls"] = labelledList(c, ContactKey::urlAddresses, c.urlAddresses);
  if (c.has(ContactKey::socialProfiles) && !c.socialProfiles.empty()) {
    Json list = Json::array();
    for (const auto& p : c.socialProfiles) {
      Json entry = Json::object();
      // Empty parts are left out one by one, so a profile with none of the three still takes its
      // place in the list as {}.
      if (!p.value.service.empty()) entry["service"] = p.value.service;
      if (!p.value.username.empty()) entry["username"] = p.value.username;
      if (!p.value.urlString.empty()) entry["url"] = p.value.urlString;
      list.push_back(std::move(entry));
    }
    row["social_profiles"] = std::move(list);
  }
  if (c.has(ContactKey::instantMessageAddresses) && !c.instantMessageAddresses.empty()) {
    Json list = Json::array();
    for (const auto& im : c.instantMessageAddresses)
      list.push_back({{"service", im.value.service}, {"username", im.value.username}});
    row["instant_messages"] = std::move(list);
  }
  if (c.has(ContactKey::relations) && !c.relations.empty())
    row["related_names"] = labelledList(c, ContactKey::relations, c.relations);
  if (c.has(ContactKey::dates) && !c.dates.empty()) {
    Json list = Json::array();
    // A date without a month or day has no text and is skipped, so the list can be shorter than
    // the contact's, or even empty.
    for (const auto& d : c.dates)
      if (auto text = dayText(d.value)) list.push_back(labelledEntry(*text, d.label));
    row["dates"] = std::move(list);
  }
}

}  // namespace

// Tries the full name, the organization, the first email, the first phone, and then a fixed text,
// so the result is never empty. Only the first email is looked at: if its value is empty, the
// phone is next, not the second email.
std::string contactDisplayName(const Contact& c) {
  if (auto full = formattedFullName(c)) {
    std::string name = trimmedText(*full);
    if (!name.empty()) return name;
  }
  if (c.has(ContactKey::organizationName)) {
    std::string org = trimmedText(c.organizationName);
    if (!org.empty()) return org;
  }
  if (c.has(ContactKey::emailAddresses) && !c.emailAddresses.empty() && !c.emailAddresses.front().value.empty())
    return c.emailAddresses.front().value;
  if (c.has(ContactKey::phoneNumbers) && !c.phoneNumbers.empty() && !c.phoneNumbers.front().value.empty())
    return c.phoneNumbers.front().value;
  return "(no name)";
}

// INT_MAX in a part counts as absent, just like an empty optional. Without a month or day there is
// no text; without a year the form is shorter. 1990, 5, 7 gives "1990-05-07", and 5, 7 alone gives
// "--05-07", both of which parseBirthday can read back.
std::optional<std::string> dayText(const std::optional<DateParts>& d) {
  if (!d || !d->month || !d->day || *d->month == INT_MAX || *d->day == INT_MAX) return std::nullopt;
  // Large enough for any values: three ints of up to 11 characters, two hyphens and the terminator
  // make 36.
  char text[48];
  if (!d->year || *d->year == INT_MAX) std::snprintf(text, sizeof text, "--%02d-%02d", *d->month, *d->day);
  else std::snprintf(text, sizeof text, "%04d-%02d-%02d", *d->year, *d->month, *d->day);
  return std::string(text);
}

Json emailsOf(const Contact& c) { return labelledList(c, ContactKey::emailAddresses, c.emailAddresses); }
Json phonesOf(const Contact& c) { return labelledList(c, ContactKey::phoneNumbers, c.phoneNumbers); }

Json addressEntry(const Labeled<PostalAddress>& entry) {
  Json row = Json::object();
  const PostalAddress& a = entry.value;
  if (auto label = labelText(entry.label)) row["label"] = *label;
  // The pointers refer into entry, which outlives the loop, so the strings are copied only when
  // written to the row.
  const std::pair<const char*, const std::string*> parts[] = {{"street", &a.street}, {"city", &a.city},
                                                                {"state", &a.state},   {"zip", &a.postalCode},
                                                                {"country", &a.country}, {"country_code", &a.isoCountryCode}};
  for (const auto& [name, value] : parts)
    if (!value->empty()) row[name] = *value;
  // Left out when the address gives no line at all.
  if (std::string line = addressLine(a); !line.empty()) row["formatted"] = std::move(line);
  return row;
}

Json addressesOf(const Contact& c) {
  Json list = Json::array();
  if (!c.has(ContactKey::postalAddresses)) return list;
  for (const auto& a : c.postalAddresses) list.push_back(addressEntry(a));
  return list;
}

Json contactSummary(const Contact& c) {
  Json row{{"id", c.identifier}, {"name", contactDisplayName(c)}};
  putTrimmed(row, "organization", c, ContactKey::organizationName, c.organizationName);
  putTrimmed(row, "job_title", c, ContactKey::jobTitle, c.jobTitle);
  // Written only when true; a person and an unfetched type both leave the field out.
  if (c.has(ContactKey::contactType) && c.type == ContactType::organization) row["company"] = true;
  row["emails"] = emailsOf(c);
  row["phones"] = phonesOf(c);
  if (c.has(ContactKey::birthday))
    if (auto day = dayText(c.birthday)) row["birthday"] = *day;
  return row;
}

// The name parts are added as separate fields beside the combined name from the summary; each is
// left out when blank or unfetched.
Json contactDetail(const Contact& c) {
  Json row = contactSummary(c);
  putTrimmed(row, "first_name", c, ContactKey::givenName, c.givenName);
  putTrimmed(row, "last_name", c, ContactKey::familyName, c.familyName);
  putTrimmed(row, "middle_name", c, ContactKey::middleName, c.middleName);
  putTrimmed(row, "nickname", c, ContactKey::nickname, c.nickname);
  putTrimmed(row, "name_prefix", c, ContactKey::namePrefix, c.namePrefix);
  putTrimmed(row, "name_suffix", c, ContactKey::nameSuffix, c.nameSuffix);
  putTrimmed(row, "maiden_name", c, ContactKey::previousFamilyName, c.previousFamilyName);
  putTrimmed(row, "phonetic_first_name", c, ContactKey::phoneticGivenName, c.phoneticGivenName);
  putTrimmed(row, "phonetic_middle_name", c, ContactKey::phoneticMiddleName, c.phoneticMiddleName);
  putTrimmed(row, "phonetic_last_name", c, ContactKey::phoneticFamilyName, c.phoneticFamilyName);
  putTrimmed(row, "department", c, ContactKey::departmentName, c.departmentName);
  putNote(row, c);
  putLists(row, c);
  return row;
}

}  // namespace mirl
