/*
 * Looks up and edits a card's properties, kept as one ordered vector. Names, groups and TYPE
 * values are matched through sameName, so their case never decides a lookup. Lookups return
 * pointers into the vector, and add and put return references, so a later add, put or remove can
 * leave them dangling. Values stay raw in the properties: textProperty escapes text on the way in
 * and Card::text unescapes it on the way out.
 */
#include "platform/linux/address_book/vcard/card.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {

namespace {
// toupper is undefined for negative values other than EOF, which a plain char holding a UTF-8 byte
// can be, hence the cast.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal gets no end for `b` and would read past a shorter
  // one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

std::vector<std::string> Property::paramValues(std::string_view paramName) const {
  std::vector<std::string> out;
  for (const auto& p : params)
    if (sameName(p.name, paramName)) out.insert(out.end(), p.values.begin(), p.values.end());
  return out;
}

std::optional<std::string> Property::param(std::string_view paramName) const {
  auto values = paramValues(paramName);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool Property::hasType(std::string_view type) const {
  for (const auto& value : paramValues("TYPE"))
    if (sameName(value, type)) return true;
  return false;
}

void Property::setParam(std::string_view paramName, std::vector<std::string> values) {
  // The new parameter goes last, wherever the old one stood; property equality compares parameters
  // in order, so this alone can make two properties differ.
  removeParam(paramName);
  params.push_back({upperAscii(paramName), std::move(values)});
}

void Property::removeParam(std::string_view paramName) {
  std::erase_if(params, [&](const Parameter& p) { return sameName(p.name, paramName); });
}

const Property* Card::first(std::string_view name) const {
  for (const auto& p : properties)
    if (sameName(p.name, name)) return &p;
  return nullptr;
}

std::vector<const Property*> Card::all(std::string_view name) const {
  std::vector<const Property*> out;
  for (const auto& p : properties)
    if (sameName(p.name, name)) out.push_back(&p);
  return out;
}

const Property* Card::inGroup(std::string_view group, std::string_view name) const {
  // Without this, an empty group would match any ungrouped property of that name.
  if (group.empty()) return nullptr;
  for (const auto& p : properties)
    if (sameName(p.group, group) && sameName(p.name, name)) return &p;
  return nullptr;
}

std::optional<std::string> Card::text(std::string_view name) const {
  const Property* p = first(name);
  if (!p) return std::nullopt;
  return unescapeText(p->value);
}

Property& Card::add(Property property) {
  property.name = upperAscii(property.name);
  properties.push_back(std::move(property));
  return properties.back();
}

Property& Card::put(Property property) {
  property.name = upperAscii(property.name);
  // Copied because `property` is moved from before the later comparisons need its name.
  const std::string name = property.name;
  const auto first = std::find_if(properties.begin(), properties.end(), [&](const Property& p) { return sameName(p.name, name); });
  if (first == properties.end()) return add(std::move(property));
  // Putting TEL into FN, TEL, NOTE, TEL gives `at` = 1; the removal scan starts at 2, so it spares
  // the new TEL and leaves FN, TEL, NOTE.
  const std::size_t at = static_cast<std::size_t>(first - properties.begin());
  *first = std::move(property);
  // Later ones of that name go; the one put stays where the first stood.
  const auto later = std::remove_if(properties.begin() + static_cast<std::ptrdiff_t>(at) + 1, properties.end(),
                                    [&](const Property& p) { return sameName(p.name, name); });
  properties.erase(later, properties.end());
  return properties[at];
}

void Card::setText(std::string_view name, std::string_view text) {
  if (text.empty()) remove(name);
  else put(textProperty(name, text));
}

void Card::remove(std::string_view name) {
  std::erase_if(properties, [&](const Property& p) { return sameName(p.name, name); });
}

std::string Card::unusedGroup() const {
  // Gaps are reused: with item1 and item3 taken, the result is item2. Nothing is reserved, so a
  // second call returns the same name until a property uses it.
  for (int n = 1;; ++n) {
    std::string candidate = "item" + std::to_string(n);
    bool used = std::any_of(properties.begin(), properties.end(),
                            [&](const Property& p) { return sameName(p.group, candidate); });
    if (!used) return candidate;
  }
}

Property textProperty(std::string_view name, std::string_view text) {
  // `origin` stays 0, so text set this way is not tied to a source line.
  return Property{.group = {}, .name = upperAscii(name), .params = {}, .value = escapeText(text)};
}

}  // namespace mirl::vcard
