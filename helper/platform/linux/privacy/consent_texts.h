// What the person is shown when they are asked: the program's name and the usage texts of the
// information property list the executable carries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/privacy_state.h"

namespace mirl {

struct ConsentTexts {
  std::string programName = "Mirl";                        // CFBundleName
  std::string bundleIdentifier = "app.mirl.mac-helper";    // CFBundleIdentifier
  std::map<PrivacyKind, std::string> usage;                // the usage description of each group

  // The usage text of `kind`, empty when the list has none.
  std::string usageOf(PrivacyKind kind) const;
};

// The texts of an XML or binary property list; absent when the bytes are not a property list
// with a dictionary at its root. Keys the list lacks keep the defaults above (and no usage).
std::optional<ConsentTexts> consentTextsFrom(std::string_view propertyList);

// The property list embedded in the running executable's ".info_plist" section; empty in a
// program built without one (the test executables).
std::string_view embeddedInfoPlist();

// The embedded list's texts, or the defaults without usage texts when there is none.
ConsentTexts embeddedConsentTexts();

}  // namespace mirl
