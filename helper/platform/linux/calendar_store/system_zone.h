// A time zone's offsets from the system's own zone data (a TZif file, RFC 8536), for any year.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::ical {

// The changes of the clocks a TZif file lists, and the rule of its footer (a POSIX TZ string)
// for the times after the last of them. libical turns the same file into a VTIMEZONE of yearly
// rules, merging years it should not (it has no change in Brazil's February 2014): offsets are
// read from the file itself instead.
class SystemZone {
 public:
  // Absent when the file is missing or not TZif.
  static std::optional<SystemZone> load(const std::filesystem::path& file);
  static std::optional<SystemZone> parse(std::string_view bytes);

  // The offset from UTC, in seconds, at a Unix time.
  long offsetAt(std::int64_t unixSeconds) const;

  struct Rule;  // the footer's rule

 private:
  struct Change {
    std::int64_t at;
    long offset;
  };
  std::vector<Change> changes_;
  long before_ = 0;  // before the first change
  std::shared_ptr<const Rule> rule_;
};

}  // namespace mirl::ical
