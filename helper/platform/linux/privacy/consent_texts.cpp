#include "platform/linux/privacy/consent_texts.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

// Marked by the executable's embedding of Info.plist; weak, so a program without it links too.
extern "C" {
extern const char mirl_info_plist_begin[] __attribute__((weak));
extern const char mirl_info_plist_end[] __attribute__((weak));
}

namespace mirl {
namespace {

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

std::optional<std::string> stringAt(plist_t dictionary, const char* key) {
  plist_t node = plist_dict_get_item(dictionary, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* raw = nullptr;
  plist_get_string_val(node, &raw);
  if (raw == nullptr) return std::nullopt;
  std::string text(raw);
  std::free(raw);  // libplist hands out malloc'd strings
  return text;
}

// The keys a Mac shows for each group, the one for full access first.
struct UsageKeys {
  PrivacyKind kind;
  const char* keys[2];
};
constexpr UsageKeys usageKeys[] = {
    {PrivacyKind::calendar, {"NSCalendarsFullAccessUsageDescription", "NSCalendarsUsageDescription"}},
    {PrivacyKind::reminders, {"NSRemindersFullAccessUsageDescription", "NSRemindersUsageDescription"}},
    {PrivacyKind::contacts, {"NSContactsUsageDescription", nullptr}},
    {PrivacyKind::location, {"NSLocationWhenInUseUsageDescription", "NSLocationUsageDescription"}},
};

}  // namespace

std::string ConsentTexts::usageOf(PrivacyKind kind) const {
  const auto it = usage.find(kind);
  return it == usage.end() ? std::string() : it->second;
}

std::optional<ConsentTexts> consentTextsFrom(std::string_view propertyList) {
  if (propertyList.empty()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(propertyList.data(), static_cast<uint32_t>(propertyList.size()), &raw);
  PlistNode root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  ConsentTexts texts;
  if (auto name = stringAt(root.get(), "CFBundleName")) texts.programName = *name;
  if (auto identifier = stringAt(root.get(), "CFBundleIdentifier")) texts.bundleIdentifier = *identifier;
  for (const UsageKeys& entry : usageKeys) {
    for (const char* key : entry.keys) {
      if (key == nullptr) continue;
      if (auto text = stringAt(root.get(), key); text && !text->empty()) {
        texts.usage[entry.kind] = *text;
        break;
      }
    }
  }
  return texts;
}

std::string_view embeddedInfoPlist() {
  if (mirl_info_plist_begin == nullptr || mirl_info_plist_end == nullptr) return {};
  return std::string_view(mirl_info_plist_begin,
                          static_cast<std::size_t>(mirl_info_plist_end - mirl_info_plist_begin));
}

ConsentTexts embeddedConsentTexts() { return consentTextsFrom(embeddedInfoPlist()).value_or(ConsentTexts{}); }

}  // namespace mirl
