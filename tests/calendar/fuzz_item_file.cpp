// libFuzzer target: any bytes as an item file, split into content lines, parsed, and its events
// expanded over a month, as a listing reads a planted file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/linux/calendar_store/content_lines.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/ical_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (mirl::ical::prepareBuiltinZones(), true);
  (void)prepared;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t covered = 0;
  mirl::ical::forEachContentLine(text, [&](const mirl::ical::ContentLine& line) {
    if (line.begin != covered || line.end <= line.begin || line.end > text.size()) std::abort();
    covered = line.end;
  });
  if (covered != text.size() && !(text == "\xEF\xBB\xBF")) std::abort();
  auto item = mirl::event_items::parseItem(std::string(text), "fuzz.ics", {});
  if (!item) return 0;
  const auto start = std::chrono::sys_days(std::chrono::year(2024) / 5 / 1);
  std::vector<mirl::Event> found;
  mirl::event_items::expand(*item, mirl::Instant(start), mirl::Instant(start + std::chrono::days(31)), found, 50'000);
  (void)item->text();
  return 0;
}
