/*
 * Reads typed values out of one request's JSON object and, when a watch is attached, records which
 * keys were looked up and whether their values were usable. A typed reader looks the key up in
 * `raw`, checks or converts the value, notes the outcome and then returns the value or absent. The
 * record is shared by copies of the Params and guarded by its own mutex, while `raw` is read
 * without a lock and so must not change meanwhile. The reports compare the keys sent with the keys
 * read, so they mean something only after the handler has finished reading.
 */
#include "bridge/params.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "bridge/dates.h"
#include "bridge/helper_error.h"

namespace mirl {
namespace {

// The width in bytes of a white-space or line-break character starting at `pos`, or 0. Besides
// ASCII this covers the Unicode spaces and separators the platform's trimming also removes.
size_t blankWidthAt(std::string_view text, size_t pos) {
  // In UTF-8 these take one to three bytes, and none is a prefix of another, so their order does
  // not affect the result.
  static constexpr std::string_view blanks[] = {
      " ",      "\t",     "\n",     "\r",     "\v",     "\f",     "\u00a0", "\u0085",
      "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
      "\u3000"};
  for (std::string_view blank : blanks) {
    // `substr` clips at the end of the text, so a character cut short does not match, and `pos`
    // equal to the size gives 0. A `pos` beyond the size would throw.
    if (text.substr(pos, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// The width of a blank character that ends exactly at `end`, or 0.
size_t blankWidthEndingAt(std::string_view text, size_t end) {
  for (size_t width = 1; width <= 3 && width <= end; ++width) {
    if (blankWidthAt(text.substr(0, end), end - width) == width) return width;
  }
  return 0;
}

bool switchedOn(const char* variable) {
  const char* value = std::getenv(variable);
  // Just the exact text "1" switches on; unset, empty, "true" or "01" all read as off.
  return value != nullptr && std::string_view(value) == "1";
}

// The environment is read once: the switches are for a developer starting the program.
struct WatchSwitches {
  bool strict = switchedOn("MIRL_STRICT_PARAMS");
  bool trace = switchedOn("MIRL_PARAMS_TRACE");
};

const WatchSwitches& watchSwitches() {
  // Initialised on the first call, which the language makes safe when several threads arrive
  // together.
  static const WatchSwitches switches;
  return switches;
}

void writeDiagnostic(const std::string& line) {
  const std::string text = line + "\n";
  // One write, so that lines of requests finishing together do not interleave.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += separator;
    out += words[i];
  }
  return out;
}

}  // namespace

// What one request's handler looked up, shared by every copy of its Params.
class Params::KeyWatch {
 public:
  // Copies key names and type names instead of keeping a reference to `raw`, because the record is
  // shared and may outlive the Params it was made from.
  KeyWatch(const Json& raw, std::string method, bool strict, bool trace)
      : method_(std::move(method)), strict_(strict), trace_(trace) {
    if (!raw.is_object()) return;
    for (const auto& [key, value] : raw.items()) sent_.push_back({key, value.type_name()});
  }

  void reportOnce() {
    {
      // This lock must end before the reports are built: `traceJson` and `report` take the same
      // non-recursive mutex.
      const std::lock_guard lock(mutex_);
      if (reported_) return;
      // Set before anything is written, so if building a line throws, later calls still write
      // nothing.
      reported_ = true;
    }
    if (trace_) writeDiagnostic("mirl-mac-helper: params read: " + traceJson());
    if (strict_) {
      if (std::string line = report(method_); !line.empty()) writeDiagnostic(line);
    }
  }

  // Keeps one entry per key, in the order first read, however many readers try it. An empty
  // `expects` marks a raw lookup.
  void note(std::string_view key, std::string_view expects, bool taken) {
    const std::lock_guard lock(mutex_);
    Read* read = nullptr;
    for (Read& r : reads_) {
      if (r.key == key) read = &r;
    }
    if (read == nullptr) read = &reads_.emplace_back(Read{std::string(key), {}, false, false});
    if (expects.empty()) {
      read->raw = true;
    } else if (std::find(read->expects.begin(), read->expects.end(), expects) ==
               read->expects.end()) {
      read->expects.emplace_back(expects);
    }
    // One success is enough: if a handler tries 5 first as a string and then as an integer, the
    // key counts as taken and is not reported.
    read->taken = read->taken || taken;
  }

  std::vector<std::string> keys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Read& read : reads_) out.push_back(read.key);
    return out;
  }

  // A raw lookup silences the type complaint even when a typed reader failed on the same key. For
  // {"count":"x"} read only by `integer`, the entry is "count": expected integer, got string.
  std::string report(std::string_view method) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> faults;
    for (const auto& [key, type] : sent_) {
      const Read* read = readOf(key);
      if (read == nullptr) {
        faults.push_back(Json(key).dump() + " is not read (it reads: " + readKeys() + ")");
      } else if (!read->raw && !read->taken) {
        faults.push_back(Json(key).dump() + ": expected " + joined(read->expects, " or ") +
                         ", got " + type);
      }
    }
    if (faults.empty()) return {};
    return "mirl-mac-helper: strict params: " + std::string(method) + ": " + joined(faults, "; ");
  }

 private:
  struct Read {
    std::string key;
    std::vector<std::string> expects;  // what the typed readers of the key take
    bool raw;                          // read as it stands, its shape judged by the handler
    bool taken;                        // some reader could use the value sent
  };

  // The caller must already hold `mutex_`, and the pointer is good only until `reads_` next grows.
  const Read* readOf(std::string_view key) const {
    for (const Read& read : reads_) {
      if (read.key == key) return &read;
    }
    return nullptr;
  }

  // Takes no lock itself, since `report` calls it with `mutex_` held.
  std::string readKeys() const {
    std::vector<std::string> keys;
    for (const Read& read : reads_) keys.push_back(read.key);
    return keys.empty() ? "nothing" : joined(keys, ", ");
  }

  // Unlike the two helpers above, this one takes the lock, so it must be called without it.
  std::string traceJson() const {
    const std::lock_guard lock(mutex_);
    Json keys = Json::array();
    for (const Read& read : reads_) keys.push_back(read.key);
    return Json{{"method", method_}, {"keys", std::move(keys)}}.dump();
  }

  const std::string method_;
  const bool strict_;
  const bool trace_;
  // Filled only in the constructor, so it needs no lock afterwards.
  std::vector<std::pair<std::string, std::string>> sent_;  // key and JSON type, as sent
  mutable std::mutex mutex_;
  std::vector<Read> reads_;
  bool reported_ = false;
};

Params::Params(Json object, const std::string& method) : raw(std::move(object)) {
  const WatchSwitches& switches = watchSwitches();
  // With both switches off no record is made, and `noteRead` costs a null check.
  if (switches.strict || switches.trace) {
    // Built from `raw`, because `object` has already been moved from.
    watch_ = std::make_shared<KeyWatch>(raw, method, switches.strict, switches.trace);
  }
}

void Params::watchKeys() {
  // An existing watch keeps its record and switches. A new one has both switches off, so
  // `reportWatched` prints nothing for it, though `keysRead` and `strictReport` work.
  if (!watch_) watch_ = std::make_shared<KeyWatch>(raw, std::string(), false, false);
}

std::vector<std::string> Params::keysRead() const {
  return watch_ ? watch_->keys() : std::vector<std::string>{};
}

std::string Params::strictReport(std::string_view method) const {
  return watch_ ? watch_->report(method) : std::string();
}

void Params::reportWatched() const {
  if (!watch_) return;
  try {
    watch_->reportOnce();
  } catch (...) {
    // A diagnostic that cannot be built (no memory) is left out; the reply still goes.
  }
}

// The record sits behind a pointer, which lets the const readers add to it.
void Params::noteRead(std::string_view key, std::string_view expects, bool taken) const {
  if (watch_) watch_->note(key, expects, taken);
}

std::string trimmed(std::string_view text) {
  size_t begin = 0;
  while (size_t n = blankWidthAt(text, begin)) begin += n;
  size_t end = text.size();
  while (end > begin) {
    // The view starts at `begin`, so the backward scan cannot reach bytes already trimmed from the
    // front.
    const size_t n = blankWidthEndingAt(text.substr(begin), end - begin);
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

namespace {

// The pointer refers into `raw` and lasts only while that object lives unchanged. Params that are
// not an object read as having no keys; a key sent as JSON null is found.
const Json* valueOf(const Json& raw, std::string_view key) {
  if (!raw.is_object()) return nullptr;
  const auto it = raw.find(key);
  return it == raw.end() ? nullptr : &*it;
}

std::optional<std::string> trimmedString(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trimmed(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<bool> booleanOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  // 1.0 counts as true as well, while 2 or the string "true" is absent.
  if (value->is_number()) {
    const double n = value->get<double>();
    if (n == 1) return true;
    if (n == 0) return false;
  }
  return std::nullopt;
}

std::optional<std::int64_t> integerOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // The library's `is_number_integer` also holds for unsigned values, so they are excluded here
  // and get their range check below.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_float()) {
    // Truncating comes first, so -2.9 gives -2. The range check must precede the cast, which is
    // undefined for a value that does not fit.
    const double n = std::trunc(value->get<double>());
    // 2^63 itself is not representable; anything at or beyond it in magnitude is out of range.
    if (!std::isfinite(n) || n >= 9223372036854775808.0 || n < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> stringsOf(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_array()) {
    std::vector<std::string> out;
    for (const Json& element : *value) {
      // Elements of other types are skipped: ["a", 3, " b "] gives "a" and " b ". An empty array
      // gives an empty list, not absent.
      if (element.is_string()) out.push_back(element.get<std::string>());
    }
    return out;
  }
  if (auto one = trimmedString(value)) return std::vector<std::string>{std::move(*one)};
  return std::nullopt;
}

}  // namespace

const Json* Params::find(std::string_view key) const {
  const Json* value = valueOf(raw, key);
  // A key sent as null counts as present here, since judging the value is left to the handler.
  noteRead(key, "", value != nullptr);
  return value;
}

std::optional<std::string> Params::string(std::string_view key) const {
  std::optional<std::string> text = trimmedString(valueOf(raw, key));
  noteRead(key, "string", text.has_value());
  return text;
}

std::optional<bool> Params::boolean(std::string_view key) const {
  const std::optional<bool> value = booleanOf(valueOf(raw, key));
  noteRead(key, "boolean", value.has_value());
  return value;
}

std::optional<std::int64_t> Params::integer(std::string_view key) const {
  const std::optional<std::int64_t> value = integerOf(valueOf(raw, key));
  noteRead(key, "integer", value.has_value());
  return value;
}

std::optional<double> Params::number(std::string_view key) const {
  const Json* value = valueOf(raw, key);
  const bool usable = value != nullptr && value->is_number();
  noteRead(key, "number", usable);
  if (!usable) return std::nullopt;
  // Integers beyond 2^53 may be rounded, as a double cannot hold them all.
  return value->get<double>();
}

const Json* Params::object(std::string_view key) const {
  const Json* value = valueOf(raw, key);
  const bool usable = value != nullptr && value->is_object();
  noteRead(key, "object", usable);
  return usable ? value : nullptr;
}

std::optional<std::vector<std::string>> Params::strings(std::string_view key) const {
  std::optional<std::vector<std::string>> list = stringsOf(valueOf(raw, key));
  noteRead(key, "array of strings", list.has_value());
  return list;
}

std::optional<Instant> Params::date(std::string_view key) const {
  const std::optional<std::string> text = trimmedString(valueOf(raw, key));
  // Noted before parsing, so text that is not a date still counts as taken; the exception below
  // reports it instead.
  noteRead(key, "date string", text.has_value());
  if (!text) return std::nullopt;
  const std::optional<Instant> instant = parseDate(*text);
  if (!instant) {
    throw invalidArgs(std::string(key) + " must be an ISO 8601 date/time, got " + *text);
  }
  return instant;
}

Instant Params::requireDate(std::string_view key) const {
  const std::optional<Instant> instant = date(key);
  // A missing key, a value that is not a string and a blank string all end here; unreadable text
  // has already thrown inside `date`.
  if (!instant) throw invalidArgs(std::string(key) + " is required");
  return *instant;
}

}  // namespace mirl
