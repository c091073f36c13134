/*
 * Turns the one raw value of an N, ADR, ORG or TEL property into typed values and back. Reading
 * cuts the value at its unescaped semicolons and unescapes the pieces. Writing takes one of two
 * paths: escaping every component afresh, or, given the old property, comparing texts and reusing
 * the old raw spelling wherever the text is equal.
 */
#include "platform/linux/address_book/vcard/structured.h"

#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {

namespace {

// Pads a short value with empty strings and cuts a long one, so callers may index up to count - 1:
// "Doe;Ann" with count 5 gives "Doe", "Ann" and three empty parts.
std::vector<std::string> components(const Property& p, size_t count) {
  auto parts = splitValue(p.value, ';');
  parts.resize(count);
  return parts;
}

Property structuredProperty(std::string name, const std::vector<std::string>& parts) {
  return Property{.group = {}, .name = std::move(name), .params = {}, .value = joinValue(parts, ';')};
}

// The raw components holding `texts`, each kept as `old` spelt it when its text is the same.
std::vector<std::string> rawComponents(const std::vector<std::string>& texts, const Property* old) {
  // These views point into old->value, so `old` must stay alive and unchanged until the pieces are
  // copied into `raw`.
  std::vector<std::string_view> before;
  if (old != nullptr) before = splitRaw(old->value, ';');
  std::vector<std::string> raw;
  // With the old value "Doe;Anna,Maria", the text "Anna,Maria" equals the unescaped second piece,
  // so its bare comma survives; changed to "Eva,Maria" it is escaped and becomes "Eva\,Maria".
  for (std::size_t i = 0; i < std::max(texts.size(), before.size()); ++i) {
    if (i >= texts.size()) raw.emplace_back(before[i]);
    else if (i < before.size() && unescapeText(before[i]) == texts[i]) raw.emplace_back(before[i]);
    else raw.push_back(escapeText(texts[i]));
  }
  return raw;
}

// Joins without escaping, because the pieces are raw already; joinValue would turn "\," into
// "\\\,".
Property rawStructuredProperty(std::string name, const std::vector<std::string>& raw) {
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) value += (i ? ";" : "") + raw[i];
  return Property{.group = {}, .name = std::move(name), .params = {}, .value = std::move(value)};
}

}  // namespace

Name nameOf(const Property& n) {
  auto c = components(n, 5);
  return Name{c[0], c[1], c[2], c[3], c[4]};
}

Address addressOf(const Property& adr) {
  auto c = components(adr, 7);
  return Address{c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
}

// Only trailing empty units go: "Acme;;Sales;" keeps the empty unit before "Sales", since its
// position counts.
Organization organizationOf(const Property& org) {
  auto parts = splitValue(org.value, ';');
  Organization out{parts.front(), {parts.begin() + 1, parts.end()}};
  while (!out.units.empty() && out.units.back().empty()) out.units.pop_back();
  return out;
}

std::string phoneNumberOf(const Property& tel) {
  std::string text = unescapeText(tel.value);
  if (text.size() >= 4 && sameName(std::string_view(text).substr(0, 4), "tel:")) text.erase(0, 4);
  return text;
}

Property nameProperty(const Name& name) {
  return structuredProperty("N", {name.family, name.given, name.additional, name.prefixes, name.suffixes});
}

Property addressProperty(const Address& a) {
  return structuredProperty("ADR", {a.poBox, a.extended, a.street, a.locality, a.region, a.postalCode, a.country});
}

Property nameProperty(const Name& name, const Property* old) {
  return rawStructuredProperty(
      "N", rawComponents({name.family, name.given, name.additional, name.prefixes, name.suffixes}, old));
}

Property organizationProperty(const Organization& org, const Property* old) {
  std::vector<std::string> texts{org.name};
  texts.insert(texts.end(), org.units.begin(), org.units.end());
  std::vector<std::string> raw = rawComponents(texts, old);
  while (raw.size() > 1 && raw.back().empty()) raw.pop_back();
  return rawStructuredProperty("ORG", raw);
}

Property organizationProperty(const Organization& org) {
  std::vector<std::string> parts{org.name};
  parts.insert(parts.end(), org.units.begin(), org.units.end());
  return structuredProperty("ORG", parts);
}

}  // namespace mirl::vcard
