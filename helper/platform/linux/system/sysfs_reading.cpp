/*
 * Reads small text files and folders without throwing on file errors: whatever cannot be read
 * comes back as absent or empty. readInteger builds on readText, so both see the same trimmed
 * first line.
 */
#include "platform/linux/system/sysfs_reading.h"

#include <algorithm>
#include <charconv>
#include <fstream>

namespace mirl::sysfs {

std::optional<std::string> readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // An empty file fails in getline and is absent, while a blank first line gives an empty string.
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
  return line;
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& file) {
  const std::optional<std::string> text = readText(file);
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // The number must fill the line: "12 kB" stops at the blank and is refused, as is a value beyond
  // 64 bits.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  // The error-code forms throughout: a folder that vanishes while listed ends the list.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace mirl::sysfs
