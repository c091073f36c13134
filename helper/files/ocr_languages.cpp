/*
 * Resolves requested language codes one by one against the recognizer's list and stops at the
 * first without a match. Comparison is done on lowercase copies, while the result carries the
 * supported spelling.
 */
#include "files/ocr_languages.h"

#include <algorithm>
#include <cctype>

#include "bridge/helper_error.h"

namespace mirl {
namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) {
    if (!text.empty()) text += ", ";
    text += code;
  }
  return text;
}

// Two passes, so an exact match late in the list beats a prefix match earlier on. The result
// points into `supported` and is valid only as long as that vector is unchanged.
const std::string* matchLanguage(const std::string& requested,
                                 const std::vector<std::string>& supported) {
  const std::string wanted = lowercase(requested);
  for (const std::string& code : supported) {
    if (lowercase(code) == wanted) return &code;
  }
  // The hyphen makes the prefix end at a subtag: "en" finds "en-US" but not a longer code such as
  // "eng-US".
  const std::string prefix = wanted + "-";
  for (const std::string& code : supported) {
    if (lowercase(code).starts_with(prefix)) return &code;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> defaultOcrLanguages() { return {"zh-Hans", "en-US"}; }

std::vector<std::string> resolveLanguages(const std::vector<std::string>& requested,
                                          const std::vector<std::string>& supported) {
  std::vector<std::string> chosen;
  for (const std::string& code : requested) {
    const std::string* match = supported.empty() ? nullptr : matchLanguage(code, supported);
    if (!match) {
      throw invalidArgs("OCR does not support language " + code + " on this Mac; supported: " +
                        joined(supported));
    }
    // Requests for "zh" and "zh-Hans" can resolve to the same code, which is kept once.
    if (std::find(chosen.begin(), chosen.end(), *match) == chosen.end()) chosen.push_back(*match);
  }
  return chosen;
}

}  // namespace mirl
