/*
 * Ties language codes to Tesseract's data file names through one fixed table, which serves both
 * the lookup of a name and the listing of what is installed.
 */
#include "platform/linux/vision/tesseract_languages.h"

#include <array>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace mirl {
namespace {

struct LanguagePair {
  std::string_view code;
  std::string_view tesseract;
};

// The order in which the languages are offered; the two the assistant uses most come first.
constexpr std::array<LanguagePair, 24> kLanguages = {{
    {"zh-Hans", "chi_sim"}, {"en-US", "eng"},   {"zh-Hant", "chi_tra"}, {"fr-FR", "fra"},
    {"it-IT", "ita"},       {"de-DE", "deu"},   {"es-ES", "spa"},       {"pt-BR", "por"},
    {"ko-KR", "kor"},       {"ja-JP", "jpn"},   {"ru-RU", "rus"},       {"uk-UA", "ukr"},
    {"th-TH", "tha"},       {"vi-VN", "vie"},   {"ar-SA", "ara"},       {"nl-NL", "nld"},
    {"pl-PL", "pol"},       {"sv-SE", "swe"},   {"da-DK", "dan"},       {"nb-NO", "nor"},
    {"tr-TR", "tur"},       {"cs-CZ", "ces"},   {"id-ID", "ind"},       {"hi-IN", "hin"},
}};

}  // namespace

// The match is exact, case included: "en-US" gives "eng", but "en" gives nothing.
std::optional<std::string> tesseractLanguageName(const std::string& code) {
  for (const LanguagePair& pair : kLanguages) {
    if (pair.code == code) return std::string(pair.tesseract);
  }
  return std::nullopt;
}

std::vector<std::string> installedOcrLanguages(const std::filesystem::path& tessdata) {
  // std::less<> lets contains take the table's string_view without building a string.
  std::set<std::string, std::less<>> installed;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tessdata, error)) {
    if (entry.path().extension() == ".traineddata") installed.insert(entry.path().stem().string());
  }
  // A folder that cannot be opened ends up here. A failure later in the listing throws
  // filesystem_error, which is a runtime_error as well.
  if (error) {
    throw std::runtime_error("cannot list the Tesseract language data in " + tessdata.string() +
                             ": " + error.message());
  }
  std::vector<std::string> codes;
  // Walking the table instead of the set gives the fixed order, and leaves out data files without
  // a code, such as "osd.traineddata".
  for (const LanguagePair& pair : kLanguages) {
    if (installed.contains(pair.tesseract)) codes.emplace_back(pair.code);
  }
  return codes;
}

}  // namespace mirl
