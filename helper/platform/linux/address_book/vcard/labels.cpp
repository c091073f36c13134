/*
 * Translates between address-book labels and the two ways a vCard stores them, TYPE words and an
 * X-ABLABEL line sharing the property's group. Reading goes through labelOf, which prefers the
 * group's line and falls back to labelFromTypes; writing goes through addLabelled, which asks
 * typesFor for standard words and opens a new group when there are none. The group name is the one
 * link between a property and its companion lines, so removeLabelled clears up notes whose group
 * has lost its last real property.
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

// The order of the tests decides. An iPhone is written as IPHONE,CELL, so "iphone" must be tried
// before "cell"; a fax also carries HOME or WORK, so HOME,FAX has to be caught here before
// labelFromTypes would call it plain home.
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
  // The order of this table wins over the order in the card: TYPE=WORK,HOME reads as home.
  for (auto [word, constant] : common)
    if (t.has(word)) return std::string(constant);
  // "X-Ski" gives the label "Ski"; a bare "X-" is too short to name anything and is skipped.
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
  // The labels below have TYPE words for TEL alone, so "mobile" on an EMAIL becomes a custom
  // label. The school label has no entry here either and is written as X-ABLABEL, although
  // labelFromTypes also reads it from a TYPE word.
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

// Lines that merely annotate another property of their group and have no use once it is gone.
bool isGroupNote(const Property& p) { return sameName(p.name, "X-ABLABEL") || sameName(p.name, "X-ABADR"); }

}  // namespace

std::optional<std::string> labelOf(const Card& card, const Property& property) {
  if (const Property* note = card.inGroup(property.group, "X-ABLABEL")) {
    std::string text = unescapeText(note->value);
    // An empty label line counts as none, so the TYPE words still get their say.
    if (!text.empty()) return text;
  }
  return labelFromTypes(property);
}

bool isPreferred(const Property& property) {
  if (property.hasType("pref")) return true;
  auto pref = property.param("PREF");
  // Just the top rank counts: PREF=2 is not preferred.
  return pref && *pref == "1";
}

Property& addLabelled(Card& card, Property property, std::optional<std::string_view> label, bool preferred) {
  // An empty label is treated like no label, which avoids a group with a blank X-ABLABEL line.
  if (label && label->empty()) label.reset();
  property.removeParam("TYPE");
  // The old group is dropped so that the property can't pick up a label or companion line
  // belonging to another one.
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
  if (preferred) types.push_back("pref");
  if (!types.empty()) property.setParam("TYPE", std::move(types));
  // Copied now because the next line moves `property` away, and the label line needs the same
  // group.
  std::string group = property.group;
  card.add(std::move(property));
  // An index rather than a reference, since adding the label line can reallocate the vector. The
  // reference returned at the end is likewise good only until the property list changes again.
  size_t index = card.properties.size() - 1;
  if (custom) card.add(Property{.group = group, .name = "X-ABLABEL", .params = {}, .value = escapeText(*label)});
  return card.properties[index];
}

std::optional<std::string> companionOf(const Card& card, const Property& property, std::string_view name) {
  const Property* companion = card.inGroup(property.group, name);
  if (!companion) return std::nullopt;
  return unescapeText(companion->value);
}

// An `index` out of range throws std::out_of_range from at().
void setCompanion(Card& card, size_t index, std::string_view name, std::string_view text) {
  Property& property = card.properties.at(index);
  if (property.group.empty()) property.group = card.unusedGroup();
  // A copy, because the erase below shifts elements and `property` may then refer to a different
  // one. For the same reason the caller's `index` can be off by the number of companion lines
  // removed before it.
  std::string group = property.group;
  std::erase_if(card.properties, [&](const Property& p) { return sameName(p.group, group) && sameName(p.name, name); });
  card.add(Property{.group = group, .name = std::string(name), .params = {}, .value = escapeText(text)});
}

void removeLabelled(Card& card, std::string_view name, const std::vector<std::size_t>& keep) {
  std::vector<std::string> groups;
  std::vector<Property> left;
  std::size_t position = 0;
  for (Property& p : card.properties) {
    // `position` advances only when the name matches, thanks to the short-circuit, so it counts
    // within that name: with three TEL lines and keep = {1}, the first and third are removed.
    if (sameName(p.name, name) && std::find(keep.begin(), keep.end(), position++) == keep.end()) {
      if (!p.group.empty()) groups.push_back(p.group);
      continue;
    }
    left.push_back(std::move(p));
  }
  card.properties = std::move(left);
  // Done after all removals, so that a group is judged by what is finally left in it. One that
  // still holds a kept property or any other real line keeps its notes; a group listed twice finds
  // nothing more to erase the second time.
  for (const auto& group : groups) {
    auto inGroup = [&](const Property& p) { return sameName(p.group, group); };
    bool stillUsed = std::any_of(card.properties.begin(), card.properties.end(),
                                 [&](const Property& p) { return inGroup(p) && !isGroupNote(p); });
    if (!stillUsed) std::erase_if(card.properties, [&](const Property& p) { return inGroup(p) && isGroupNote(p); });
  }
}

}  // namespace mirl::vcard
