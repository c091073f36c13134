#include "files/ocr_reply.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace mirl {

Json decimalNumber(double value) {
  if (!std::isfinite(value)) return nullptr;
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  if (written.ec != std::errc()) throw std::runtime_error("cannot format a decimal number");
  double rounded = 0;
  std::from_chars(text, written.ptr, rounded);
  // A whole number is written without a fraction (1, not 1.0), and -0.0000 is plain 0.
  if (rounded == std::trunc(rounded) && std::fabs(rounded) < 9e15) {
    return static_cast<std::int64_t>(rounded);
  }
  // The nearest double to a decimal of at most 4 places prints back as exactly that decimal,
  // since the JSON writer uses the shortest text that reads back as the same double.
  return rounded;
}

Json flippedBox(const NormalizedBox& box) {
  return {{"x", decimalNumber(box.x)},
          {"y", decimalNumber(1 - (box.y + box.height))},
          {"width", decimalNumber(box.width)},
          {"height", decimalNumber(box.height)}};
}

PictureSize uprightSize(int width, int height, int orientation) {
  if (orientation >= 5 && orientation <= 8) return {height, width};
  return {width, height};
}

Json ocrReply(const std::vector<TextObservation>& observations, PictureSize upright,
              const std::vector<std::string>& languages) {
  Json lines = Json::array();
  std::string text;
  float confidenceSum = 0;
  for (const TextObservation& observation : observations) {
    if (!observation.best) continue;
    const TextCandidate& candidate = *observation.best;
    lines.push_back({{"text", candidate.text},
                     {"confidence", decimalNumber(candidate.confidence)},
                     {"box", flippedBox(observation.box)}});
    if (lines.size() > 1) text += '\n';
    text += candidate.text;
    confidenceSum += candidate.confidence;
  }
  const std::size_t count = lines.size();
  Json confidence = 0;
  if (count > 0) confidence = decimalNumber(confidenceSum / static_cast<float>(count));
  return {{"text", text},
          {"confidence", confidence},
          {"lineCount", count},
          {"lines", std::move(lines)},
          {"width", upright.width},
          {"height", upright.height},
          {"languages", languages}};
}

}  // namespace mirl
