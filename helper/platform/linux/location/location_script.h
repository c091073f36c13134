// What the stand-in location service is scripted to deliver, as read from location.json.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bridge/json.h"
#include "platform/location_manager.h"

namespace mirl {

struct ScriptedFix {
  LocationFix fix;
  bool stampedOnDelivery = true;  // no timestamp in the script: the fix is as new as its delivery
};

// One answer of the service: after `delay`, a list of fixes, an error, or nothing ever.
struct ScriptedAnswer {
  enum class Kind { fixes, error, silence };
  Kind kind = Kind::silence;
  std::chrono::milliseconds delay{0};
  std::vector<ScriptedFix> fixes;
  LocationError error;
};

// The answers in the order the requests of one manager receive them. Empty: the service
// never delivers anything.
struct LocationScript {
  std::vector<ScriptedAnswer> answers;
};

// What a manager reports when location.json exists but is not a script it can follow.
inline constexpr int malformedScriptCode = -1;

class LocationScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws LocationScriptError naming the first fault (for example "answers[1].fixes[0]:
// latitude must be a number from -90 to 90"). Unknown keys are faults, so a misspelt key
// never passes unnoticed.
LocationScript parseLocationScript(const Json& script);

// A missing or unreadable file is the empty script. A file that is not valid JSON or not a
// valid script becomes a script whose one answer is an error (code malformedScriptCode) that
// names the file and the fault, so every request tells why nothing sensible arrives.
LocationScript loadLocationScript(const std::filesystem::path& file);

// The description macOS gives a CoreLocation error that carries no text of its own.
std::string locationErrorDescription(int code);

}  // namespace mirl
