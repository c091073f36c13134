/*
 * Compares a contact before and after a change and words what would disappear, and describes a
 * contact in one short text for a question. List entries are compared in a normalised form but
 * shown as they were stored, so a mere difference in spelling is not reported as a loss.
 */
#include "contacts/contact_questions.h"

#include <algorithm>
#include <functional>

#include "contacts/address_line.h"
#include "contacts/contact_edit.h"
#include "contacts/contact_rows.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// An entry is lost when its compared form occurs nowhere in after. Labels, positions and repeats
// play no part: relabelling an entry, moving it or dropping one of two equal copies adds no item.
template <typename T>
void lostEntries(std::vector<std::string>& items, const std::vector<Labeled<T>>& before,
                 const std::vector<Labeled<T>>& after, const char* word,
                 const std::function<std::string(const T&)>& compared, const std::function<std::string(const T&)>& shown) {
  std::vector<std::string> kept;
  for (const auto& entry : after) kept.push_back(compared(entry.value));
  for (const auto& entry : before)
    if (std::find(kept.begin(), kept.end(), compared(entry.value)) == kept.end())
      items.push_back(std::string(word) + " " + shown(entry.value));
}

// Without this test, a list missing from after would look empty and every old entry would be
// reported as lost.
bool bothHave(const Contact& a, const Contact& b, ContactKey key) { return a.has(key) && b.has(key); }

}  // namespace

std::vector<std::string> lostData(const Contact& before, const Contact& after) {
  std::vector<std::string> items;
  for (const ScalarField& f : scalarFields()) {
    if (!before.has(f.key)) continue;
    const std::string old = trimmedText(f.get(before));
    if (old.empty()) continue;
    // Replacing a text by another is no loss; only an empty result counts. Unlike the lists, a key
    // missing from after counts as lost here. The old text is cut by firstCharacters at 40 to keep
    // the question short.
    if (!after.has(f.key) || trimmedText(f.get(after)).empty())
      items.push_back(std::string(f.zh) + "「" + firstCharacters(old, 40).text + "」");
  }
  using Text = std::function<std::string(const std::string&)>;
  const Text same = [](const std::string& v) { return v; };
  const Text lower = [](const std::string& v) { return lowerCased(v); };
  if (bothHave(before, after, ContactKey::emailAddresses))
    lostEntries<std::string>(items, before.emailAddresses, after.emailAddresses, "邮箱", lower, same);
  if (bothHave(before, after, ContactKey::phoneNumbers))
    lostEntries<std::string>(items, before.phoneNumbers, after.phoneNumbers, "电话",
                             [](const std::string& v) { return digitsOf(v); }, same);
  if (bothHave(before, after, ContactKey::postalAddresses))
    lostEntries<PostalAddress>(items, before.postalAddresses, after.postalAddresses, "地址",
                               [](const PostalAddress& a) { return squash(addressLine(a)); },
                               [](const PostalAddress& a) { return addressLine(a); });
  if (bothHave(before, after, ContactKey::urlAddresses))
    lostEntries<std::string>(items, before.urlAddresses, after.urlAddresses, "网址", lower, same);
  if (before.has(ContactKey::birthday)) {
    const auto old = dayText(before.birthday);
    // As with the scalars, moving the birthday to another day adds no item; it has to be gone or
    // no longer give a day text.
    if (old && !(after.has(ContactKey::birthday) && dayText(after.birthday))) items.push_back("生日 " + *old);
  }
  return items;
}

std::string whoText(const Contact& c) {
  const std::string name = contactDisplayName(c);
  std::vector<std::string> extras;
  if (c.has(ContactKey::organizationName)) {
    const std::string org = trimmedText(c.organizationName);
    // contactDisplayName falls back to the organization when there is no personal name, and the
    // company would then appear twice.
    if (!org.empty() && org != name) extras.push_back(org);
  }
  if (c.has(ContactKey::phoneNumbers) && !c.phoneNumbers.empty()) extras.push_back(c.phoneNumbers.front().value);
  else if (c.has(ContactKey::emailAddresses) && !c.emailAddresses.empty()) extras.push_back(c.emailAddresses.front().value);
  std::string text = "「" + name + "」";
  if (!extras.empty()) {
    text += "（";
    // The separator goes before each extra but the first, giving for example 「Ann」（Bakery，555
    // 0100）.
    for (std::size_t i = 0; i < extras.size(); ++i) text += (i ? "，" : "") + extras[i];
    text += "）";
  }
  return text;
}

}  // namespace mirl
