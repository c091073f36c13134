// libFuzzer target: arbitrary attribute bytes through the tag reader's parsing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/finder_tags.h"
#include "platform/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const auto strings = mirl::parseStringArray(bytes)) {
    for (const std::string& stored : *strings) (void)mirl::tagFromStoredString(stored);
  }
  // The same bytes as one stored tag string.
  (void)mirl::tagFromStoredString(bytes);
  return 0;
}
