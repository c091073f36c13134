// libFuzzer target: arbitrary mountinfo lines through the parser and the hidden-mount check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/system/mountinfo_volumes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  if (const auto entry = mirl::parseMountinfoLine(line)) (void)mirl::isHiddenMount(*entry);
  return 0;
}
