/*
 * Keeps a change from overwriting what someone else wrote in the meantime. read remembers the
 * version it saw; write and remove go through only while the file still has that version, and
 * otherwise throw FileMovedOn. A file that was not read first is expected not to exist when it is
 * written.
 */
#include "platform/linux/file_io/checked_files.h"

#include "platform/linux/file_io/file_replace.h"

namespace mirl {

std::optional<std::string> CheckedFiles::read(const std::filesystem::path& file, std::size_t mostBytes) {
  auto read = readVersioned(file, mostBytes);
  if (!read) return std::nullopt;
  read_.insert_or_assign(file, read->version);
  return std::move(read->bytes);
}

void CheckedFiles::write(const std::filesystem::path& file, std::string_view bytes) {
  const auto known = read_.find(file);
  const std::optional<FileVersion> expected =
      known == read_.end() ? std::nullopt : std::optional<FileVersion>(known->second);
  const auto written = replaceIfUnchanged(file, bytes, expected);
  // Thrown before the record is updated, so a retry is refused too until the file is read again.
  if (!written) throw FileMovedOn((expected ? "changed meanwhile: " : "made meanwhile: ") + file.string());
  // A second write of the same change is checked against the first.
  read_.insert_or_assign(file, *written);
}

void CheckedFiles::remove(const std::filesystem::path& file) {
  const auto known = read_.find(file);
  if (known == read_.end()) {
    // Without a known version there is nothing to check against; a missing file or a failed
    // removal is ignored.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return;
  }
  const RemoveOutcome outcome = removeIfUnchanged(file, known->second);
  if (outcome == RemoveOutcome::changed) throw FileMovedOn("changed meanwhile: " + file.string());
  // Forgotten even when the file was already gone, so a later write treats it as new.
  read_.erase(known);
  if (outcome == RemoveOutcome::gone) throw FileMovedOn("removed meanwhile: " + file.string());
}

}  // namespace mirl
