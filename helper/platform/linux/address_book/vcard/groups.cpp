/*
 * Recognises group vCards, lists their members, and builds and edits such cards. Identifiers are
 * passed around bare, and "urn:uuid:" is put back when a member line is written, so lines that are
 * read go through withoutUrn before they are compared. groupCard leaves its member list to
 * setGroupMembers, whose lines groupMembers and removeGroupMember then read back.
 */
#include "platform/linux/address_book/vcard/groups.h"

#include <algorithm>

#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {

namespace {

constexpr std::string_view urnPrefix = "urn:uuid:";

// Blanks go first because the prefix is looked for at the very start: " urn:uuid:12AB " gives
// "12AB".
std::string withoutUrn(std::string_view id) {
  while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.remove_suffix(1);
  if (id.size() >= urnPrefix.size() && sameName(id.substr(0, urnPrefix.size()), urnPrefix))
    id.remove_prefix(urnPrefix.size());
  return std::string(id);
}

bool saysGroup(const std::optional<std::string>& kind) { return kind && sameName(*kind, "group"); }

}  // namespace

bool isGroupCard(const Card& card) {
  return saysGroup(card.text("X-ADDRESSBOOKSERVER-KIND")) || saysGroup(card.text("KIND"));
}

std::vector<std::string> groupMembers(const Card& card) {
  std::vector<std::string> members;
  for (const auto& p : card.properties) {
    if (!sameName(p.name, "X-ADDRESSBOOKSERVER-MEMBER") && !sameName(p.name, "MEMBER")) continue;
    std::string id = withoutUrn(unescapeText(p.value));
    // Compared in bare form, so "urn:uuid:12AB" and "12AB" count as one member; the comparison
    // itself is exact, letter case included.
    if (!id.empty() && std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
  }
  return members;
}

std::optional<std::string> cardUid(const Card& card) {
  if (auto uid = card.text("UID")) {
    std::string id = withoutUrn(*uid);
    // A UID that is blank or holds nothing but the prefix falls through to X-ABUID.
    if (!id.empty()) return id;
  }
  if (auto abuid = card.text("X-ABUID")) {
    std::string_view id = *abuid;
    // "12AB:ABPerson" is cut at index 4 to "12AB"; a value without ":AB" is used whole.
    if (auto colon = id.rfind(":AB"); colon != std::string_view::npos) id = id.substr(0, colon);
    std::string clean = withoutUrn(id);
    if (!clean.empty()) return clean;
  }
  return std::nullopt;
}

Card groupCard(std::string_view uid, std::string_view name, const std::vector<std::string>& memberUids) {
  Card card;
  card.add(textProperty("FN", name));
  card.add(nameProperty(Name{.family = std::string(name), .given = {}, .additional = {}, .prefixes = {}, .suffixes = {}}));
  card.add(textProperty("UID", uid));
  card.add(textProperty("X-ADDRESSBOOKSERVER-KIND", "group"));
  setGroupMembers(card, memberUids);
  return card;
}

// `memberUid` has to be bare, as groupMembers returns it, because each line is stripped before the
// exact comparison. Repeated lines for the member all go.
bool removeGroupMember(Card& card, const std::string& memberUid) {
  return std::erase_if(card.properties, [&](const Property& p) {
           return (sameName(p.name, "X-ADDRESSBOOKSERVER-MEMBER") || sameName(p.name, "MEMBER")) &&
                  withoutUrn(unescapeText(p.value)) == memberUid;
         }) > 0;
}

void setGroupMembers(Card& card, const std::vector<std::string>& memberUids) {
  // Both spellings have to go: groupMembers merges them, so a leftover MEMBER line would bring a
  // dropped member back.
  card.remove("X-ADDRESSBOOKSERVER-MEMBER");
  card.remove("MEMBER");
  // The prefix is added unconditionally, so the identifiers must come in without it.
  for (const auto& uid : memberUids)
    card.add(Property{.group = {}, .name = "X-ADDRESSBOOKSERVER-MEMBER", .params = {}, .value = std::string(urnPrefix) + uid});
}

}  // namespace mirl::vcard
