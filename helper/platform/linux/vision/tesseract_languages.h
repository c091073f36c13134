// The BCP-47 codes of Tesseract's installed language data, in this program's fixed order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// Tesseract's name for a language code listed by installedOcrLanguages ("zh-Hans" → "chi_sim").
std::optional<std::string> tesseractLanguageName(const std::string& code);

// Codes of the "<name>.traineddata" files in `tessdata` that have a code, zh-Hans and en-US
// first, then the others in a fixed order. Throws std::runtime_error when the folder cannot be
// read.
std::vector<std::string> installedOcrLanguages(const std::filesystem::path& tessdata);

}  // namespace mirl
