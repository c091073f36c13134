/*
 * Turns the text of a script file into a LocationScript, checking it strictly on the way. Parsing
 * descends from the script to its answers and from those to their fixes or error, and each level
 * passes down a path such as answers[1].fixes[0] that prefixes its messages. The first fault is
 * thrown as a LocationScriptError and abandons the whole parse, so no half-read script gets out.
 * loadLocationScript catches it and, as for text that is not JSON, returns a script that reports
 * the fault instead.
 */
#include "platform/linux/location/location_script.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/dates.h"
#include "platform/linux/file_io/data_json.h"

namespace mirl {

namespace {

// One day: longer than any request waits, and small enough for a millisecond count.
constexpr double longestDelayMs = 24.0 * 60 * 60 * 1000;

// Control never returns from here, which is why callers go on to dereference an iterator right
// after their check without an else branch.
[[noreturn]] void fault(const std::string& where, const std::string& what) {
  throw LocationScriptError(where + ": " + what);
}

// Callers check first that the value is an object, so the keys seen here are real member names.
void onlyKeys(const Json& object, const std::string& where,
              std::initializer_list<std::string_view> allowed) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (std::string_view name : allowed) known = known || key == name;
    if (!known) fault(where, "unknown key \"" + key + "\"");
  }
}

// The reference points into `object` and is good only while that document lives unchanged.
const Json& required(const Json& object, const std::string& where, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) fault(where, std::string(key) + " is required");
  return *it;
}

// Any finite number (JSON has no others).
double finite(const Json& value, const std::string& where, const char* key) {
  if (!value.is_number()) fault(where, std::string(key) + " must be a number");
  return value.get<double>();
}

double inRange(const Json& value, const std::string& where, const char* key, double low,
               double high) {
  // NaN stands in for a value of the wrong type. Comparisons with NaN are false, so the negated
  // test below refuses it together with numbers out of range; testing number < low || number >
  // high would let it pass.
  const double number = value.is_number() ? value.get<double>() : std::nan("");
  if (!(number >= low && number <= high)) {
    std::ostringstream range;
    range << key << " must be a number from " << low << " to " << high;
    fault(where, range.str());
  }
  return number;
}

// A key that is present but null is not absent: it reaches finite and is a fault.
double optionalFinite(const Json& object, const std::string& where, const char* key,
                      double absent) {
  const auto it = object.find(key);
  return it == object.end() ? absent : finite(*it, where, key);
}

ScriptedFix parseFix(const Json& json, const std::string& where) {
  if (!json.is_object()) fault(where, "a fix must be an object");
  onlyKeys(json, where,
           {"latitude", "longitude", "horizontal_accuracy", "vertical_accuracy", "altitude",
            "timestamp"});
  ScriptedFix scripted;
  LocationFix& fix = scripted.fix;
  fix.latitude = inRange(required(json, where, "latitude"), where, "latitude", -90, 90);
  fix.longitude = inRange(required(json, where, "longitude"), where, "longitude", -180, 180);
  // Only the type is checked, so a script can give a negative accuracy, CoreLocation's mark of an
  // invalid position.
  fix.horizontalAccuracy =
      finite(required(json, where, "horizontal_accuracy"), where, "horizontal_accuracy");
  // A Mac without GPS reports no altitude, so an invalid one is the ordinary case.
  fix.verticalAccuracy = optionalFinite(json, where, "vertical_accuracy", -1);
  // An altitude given without vertical_accuracy is kept, but the -1 above still marks it invalid.
  fix.altitude = optionalFinite(json, where, "altitude", 0);
  if (const auto it = json.find("timestamp"); it != json.end()) {
    // A value that is not a string and a text parseDate refuses both leave this empty and share
    // one message.
    const std::optional<Instant> when =
        it->is_string() ? parseDate(it->get<std::string>()) : std::nullopt;
    if (!when) fault(where, "timestamp must be a date-time text such as 2024-05-01T09:30:00Z");
    fix.timestamp = *when;
    // Keeps deliveredFixes from replacing this instant with the time of delivery.
    scripted.stampedOnDelivery = false;
  }
  return scripted;
}

LocationError parseError(const Json& json, const std::string& where) {
  if (json.is_string()) {
    const std::string word = json.get<std::string>();
    if (word == "location_unknown") {
      return {location_error::locationUnknown,
              locationErrorDescription(location_error::locationUnknown)};
    }
    if (word == "denied") {
      return {location_error::denied, locationErrorDescription(location_error::denied)};
    }
    fault(where, "error must be \"location_unknown\", \"denied\" or an object with a code");
  }
  if (!json.is_object()) fault(where, "error must be a word or an object with a code");
  onlyKeys(json, where, {"code", "description"});
  const auto code = json.find("code");
  // The order matters: the end test guards the dereference, and the range is tested in 64 bits
  // because get<int> would narrow without complaint. 2147483648 is refused here instead of
  // becoming a negative code.
  if (code == json.end() || !code->is_number_integer() ||
      code->get<std::int64_t>() < std::numeric_limits<int>::min() ||
      code->get<std::int64_t>() > std::numeric_limits<int>::max()) {
    fault(where, "code must be an integer");
  }
  // The standard text is only the default: {"code": 7} is described as error 7 until a description
  // replaces it below.
  LocationError error{code->get<int>(), locationErrorDescription(code->get<int>())};
  if (const auto text = json.find("description"); text != json.end()) {
    if (!text->is_string()) fault(where, "description must be a text");
    error.description = text->get<std::string>();
  }
  return error;
}

ScriptedAnswer parseAnswer(const Json& json, const std::string& where) {
  if (!json.is_object()) fault(where, "an answer must be an object");
  onlyKeys(json, where, {"delay_ms", "fixes", "error", "nothing"});
  ScriptedAnswer answer;
  const auto delayMs = json.find("delay_ms");
  const double delay =
      delayMs == json.end() ? 0 : inRange(*delayMs, where, "delay_ms", 0, longestDelayMs);
  // Fractions are accepted and rounded to the nearest millisecond, halves upwards: 1.5 becomes 2.
  answer.delay = std::chrono::milliseconds(std::llround(delay));
  // Counting the keys makes an answer with both fixes and error a fault, where the chain below
  // would silently drop one. An answer with none of them, such as {"delay_ms": 5}, is refused too.
  const int kinds = int(json.contains("fixes")) + int(json.contains("error")) +
                    int(json.contains("nothing"));
  if (kinds != 1) fault(where, "an answer holds exactly one of fixes, error and nothing");
  if (const auto fixes = json.find("fixes"); fixes != json.end()) {
    if (!fixes->is_array()) fault(where, "fixes must be a list");
    answer.kind = ScriptedAnswer::Kind::fixes;
    // An empty list passes: the answer stays of kind fixes and carries none.
    for (std::size_t i = 0; i < fixes->size(); ++i) {
      answer.fixes.push_back(parseFix((*fixes)[i], where + ".fixes[" + std::to_string(i) + "]"));
    }
  } else if (const auto error = json.find("error"); error != json.end()) {
    answer.kind = ScriptedAnswer::Kind::error;
    answer.error = parseError(*error, where + ".error");
  } else {
    // The count above leaves only this key, so at() finds it. A value of false is a fault, not a
    // way to switch the key off.
    if (json.at("nothing") != true) fault(where, "nothing must be true");
    answer.kind = ScriptedAnswer::Kind::silence;
  }
  return answer;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  // With an error_code the check does not throw for a path it cannot examine; that, a directory
  // and a missing file all end as nullopt.
  std::error_code status;
  if (!std::filesystem::is_regular_file(file, status)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // With no bytes to copy this sets the failbit of `text`, not of `in`, so an empty file comes
  // back as empty text and goes on to the JSON parser instead of counting as missing.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

LocationScript malformed(const std::filesystem::path& file, const std::string& why) {
  // The delay stays 0, so the fault is reported without a scripted wait.
  ScriptedAnswer answer;
  answer.kind = ScriptedAnswer::Kind::error;
  answer.error = {malformedScriptCode,
                  "The location script " + file.string() + " cannot be followed: " + why};
  return {{answer}};
}

}  // namespace

LocationScript parseLocationScript(const Json& script) {
  if (!script.is_object()) fault("location script", "the file must hold a JSON object");
  onlyKeys(script, "location script", {"answers"});
  const auto answers = script.find("answers");
  if (answers == script.end() || !answers->is_array()) {
    fault("location script", "answers must be a list");
  }
  LocationScript parsed;
  for (std::size_t i = 0; i < answers->size(); ++i) {
    parsed.answers.push_back(parseAnswer((*answers)[i], "answers[" + std::to_string(i) + "]"));
  }
  return parsed;
}

LocationScript loadLocationScript(const std::filesystem::path& file) {
  const std::optional<std::string> text = readWhole(file);
  if (!text) return {};
  const std::optional<Json> json = parseDataJson(*text);
  if (!json) {
    // A failed parse comes back without a reason, so the text is examined again to choose the
    // message.
    return malformed(file, nestsDeeperThan(*text, dataJsonDepthLimit)
                               ? "it nests deeper than " + std::to_string(dataJsonDepthLimit) + " levels"
                               : std::string("it is not valid JSON"));
  }
  try {
    return parseLocationScript(*json);
  } catch (const LocationScriptError& error) {
    return malformed(file, error.what());
  }
}

std::string locationErrorDescription(int code) {
  return "The operation couldn\u2019t be completed. (kCLErrorDomain error " +
         std::to_string(code) + ".)";
}

}  // namespace mirl
