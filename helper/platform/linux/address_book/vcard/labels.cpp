/*
 * Turns the label of a phone, email, address or URL into vCard lines and back, and removes such a
 * list so that it can be written again. Reading prefers the group's label line and falls back on
 * TYPE words; writing takes TYPE words where typesFor has them and a new group otherwise. Only the
 * Card passed in holds state. Its properties sit in one vector, so adding or removing lines can
 * move the others, and indices or references taken earlier may no longer fit.
 */
#include "platform/linux/address_book/vcard/labels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {

namespace {

// TYPE words that say how to reach a number or address, not which one it is.
bool isTechnical(std::string_view word) {
  constexpr std::array words{"pref", "voice", "internet", "x400", "msg", "video", "bbs", "modem", "car", "isdn",
                             "pcs", "dom", "intl", "postal", "parcel", "text", "textphone"};
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return sameName(word, w); });
}

struct TypeWords {
  std::vector<std::string> words;
  bool has(std::string_view w) const {
    return std::any_of(words.begin(), words.end(), [&](const std::string& x) { return sameName(x, w); });
  }
};

// The order of the tests decides, since a number may carry several words: IPHONE,CELL must give
// iPhone before the cell test sees it, and HOME,FAX must give the home fax rather than fall
// through to plain home.
std::optional<std::string_view> phoneLabel(const TypeWords& t) {
  if (t.has("iphone")) return label::iPhone;
  if (t.has("fax")) return t.has("home") ? label::homeFax : t.has("work") ? label::workFax : label::otherFax;
  if (t.has("pager")) return label::pager;
  if (t.has("cell") || t.has("mobile")) return label::mobile;
  if (t.has("main")) return label::main;
  return std::nullopt;
}

std::optional<std::string> labelFromTypes(const Property& property) {
  TypeWords t;
  for (auto& word : property.paramValues("TYPE"))
    if (!isTechnical(word)) t.words.push_back(word);
  if (sameName(property.name, "TEL"))
    if (auto phone = phoneLabel(t)) return std::string(*phone);
  constexpr std::array<std::pair<const char*, std::string_view>, 4> common{
      {{"home", label::home}, {"work", label::work}, {"other", label::other}, {"school", label::school}}};
  for (auto [word, constant] : common)
    if (t.has(word)) return std::string(constant);
  // The length test keeps a bare "x-" from becoming an empty label.
  for (const auto& word : t.words)
    if (word.size() > 2 && sameName(word.substr(0, 2), "x-")) return word.substr(2);
  return std::nullopt;
}

// The TYPE words of a standard label for properties of that name; absent for any other label.
std::optional<std::vector<std::string>> typesFor(std::string_view name, std::string_view label) {
  using V = std::vector<std::string>;
  if (label == label::home) return V{"HOME"};
  if (label == label::work) return V{"WORK"};
  if (label == label::other) return V{"OTHER"};
  // Beyond home, work and other, only TEL has TYPE words here. A school label gets none, although
  // labelFromTypes reads SCHOOL, so addLabelled writes it as a group label.
  if (!sameName(name, "TEL")) return std::nullopt;
  if (label == label::mobile) return V{"CELL"};
  if (label == label::iPhone) return V{"IPHONE", "CELL"};
  if (label == label::main) return V{"MAIN"};
  if (label == label::homeFax) return V{"HOME", "FAX"};
  if (label == label::workFax) return V{"WORK", "FAX"};
  if (label == label::otherFax) return V{"OTHER", "FAX"};
  if (label == label::pager) return V{"PAGER"};
  return std::nullopt;
}

bool isGroupNote(const Property& p) { return sameName(p.name, "X-ABLABEL") || sameName(p.name, "X-ABADR"); }

}  // namespace

std::optional<std::string> labelOf(const Card& card, const Property& property) {
  if (const Property* note = card.inGroup(property.group, "X-ABLABEL")) {
    // An empty label line counts as none, so the TYPE words still get their say.
    std::string text = unescapeText(note->value);
    if (!text.empty()) return text;
  }
  return labelFromTypes(property);
}

bool isPreferred(const Property& property) {
  if (property.hasType("pref")) return true;
  auto pref = property.param("PREF");
  // Other PREF ranks, such as 2, do not count as preferred.
  return pref && *pref == "1";
}

Property& addLabelled(Card& card, Property property, std::optional<std::string_view> label, bool preferred) {
  if (label && label->empty()) label.reset();
  property.removeParam("TYPE");
  property.group.clear();
  std::vector<std::string> types;
  bool custom = false;
  if (label) {
    if (auto standard = typesFor(property.name, *label)) {
      types = std::move(*standard);
    } else {
      custom = true;
      property.group = card.unusedGroup();
    }
  }
  // Sharing TYPE with the label words is harmless: isTechnical drops "pref" when the label is read
  // back.
  if (preferred) types.push_back("pref");
  if (!types.empty()) property.setParam("TYPE", std::move(types));
  std::string group = property.group;
  card.add(std::move(property));
  // An index, not the reference from the first add, because adding the label line may reallocate
  // the vector.
  size_t index = card.properties.size() - 1;
  if (custom) card.add(Property{.group = group, .name = "X-ABLABEL", .params = {}, .value = escapeText(*label)});
  return card.properties[index];
}

std::optional<std::string> companionOf(const Card& card, const Property& property, std::string_view name) {
  const Property* companion = card.inGroup(property.group, name);
  if (!companion) return std::nullopt;
  return unescapeText(companion->value);
}

void setCompanion(Card& card, size_t index, std::string_view name, std::string_view text) {
  // Throws std::out_of_range for an index past the end.
  Property& property = card.properties.at(index);
  if (property.group.empty()) property.group = card.unusedGroup();
  // A copy, because the erase below shifts properties while it still compares against this name.
  // Afterwards `index` may be off too, if a replaced companion stood before the property.
  std::string group = property.group;
  std::erase_if(card.properties, [&](const Property& p) { return sameName(p.group, group) && sameName(p.name, name); });
  card.add(Property{.group = group, .name = std::string(name), .params = {}, .value = escapeText(text)});
}

namespace {

// Just after card.properties[index] and the lines of its group that follow it.
std::size_t afterWithItsGroup(const Card& card, std::size_t index) {
  const std::string& group = card.properties[index].group;
  std::size_t end = index + 1;
  while (!group.empty() && end < card.properties.size() && sameName(card.properties[end].group, group)) ++end;
  return end;
}

// Marks the X-ABLabel and X-ABADR lines of those groups that `gone` leaves without a property of
// their own.
void markOrphanedNotes(const Card& card, const std::vector<std::string>& groups, std::vector<bool>& gone) {
  const std::size_t count = card.properties.size();
  for (const auto& group : groups) {
    const auto inGroup = [&](std::size_t i) { return sameName(card.properties[i].group, group); };
    bool stillUsed = false;
    // Notes do not keep a group alive, but another property does: a label shared by a removed TEL
    // and a remaining EMAIL stays.
    for (std::size_t i = 0; i < count && !stillUsed; ++i)
      stillUsed = inGroup(i) && !gone[i] && !isGroupNote(card.properties[i]);
    if (stillUsed) continue;
    for (std::size_t i = 0; i < count; ++i)
      if (inGroup(i) && isGroupNote(card.properties[i])) gone[i] = true;
  }
}

}  // namespace

std::optional<std::size_t> removeLabelled(Card& card, std::string_view name, const std::vector<std::size_t>& keep) {
  const std::size_t count = card.properties.size();
  std::vector<bool> gone(count, false);
  std::vector<std::string> groups;
  std::optional<std::size_t> lastKept, firstGoneAfter;  // indices in the card as it was
  std::size_t position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Property& p = card.properties[i];
    if (!sameName(p.name, name)) continue;
    // `position` counts only properties of this name, so it advances on each of them, kept or not.
    if (std::find(keep.begin(), keep.end(), position++) != keep.end()) {
      lastKept = i;
      // Forgets gaps before a kept entry, so that new entries follow the last kept one.
      firstGoneAfter.reset();
      continue;
    }
    if (!firstGoneAfter) firstGoneAfter = i;
    gone[i] = true;
    if (!p.group.empty()) groups.push_back(p.group);
  }
  markOrphanedNotes(card, groups, gone);
  std::optional<std::size_t> place;  // in the card as it was; counted among what stays below
  if (firstGoneAfter) place = *firstGoneAfter;
  else if (lastKept) place = afterWithItsGroup(card, *lastKept);
  std::optional<std::size_t> at;
  std::vector<Property> left;
  for (std::size_t i = 0; i < count; ++i) {
    // Turns the old index into one among the survivors. With TEL a, TEL b, EMAIL, TEL c and keep
    // {1}, the place is 3; b and EMAIL are left before it, so the result is 2.
    if (place && i == *place) at = left.size();
    if (!gone[i]) left.push_back(std::move(card.properties[i]));
  }
  // The place lies past the last property, where the loop never arrives.
  if (place && !at) at = left.size();
  card.properties = std::move(left);
  return at;
}

}  // namespace mirl::vcard
