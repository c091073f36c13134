#include "platform/linux/privacy/privacy_file.h"

#include <sys/utsname.h>

#include <charconv>

#include "platform/linux/file_io/data_json.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/private_folders.h"
#include "platform/linux/privacy/privacy_kind_names.h"

namespace mirl {
namespace {

constexpr const char* defaultSystemVersion = "14.0";

AuthorizationState stateFromWord(const std::string& word) {
  if (word == "not_determined") return AuthorizationState::notDetermined;
  if (word == "restricted") return AuthorizationState::restricted;
  if (word == "denied") return AuthorizationState::denied;
  if (word == "authorized") return AuthorizationState::authorized;
  if (word == "write_only") return AuthorizationState::writeOnly;
  // A misspelt word ends up here and not as notDetermined; ask() likewise takes such an entry as
  // settled and leaves it alone.
  return AuthorizationState::unrecognized;
}

const Json* entryOf(const Json& file, PrivacyKind kind) {
  const auto it = file.find(privacyKindName(kind));
  return it != file.end() && it->is_object() ? &*it : nullptr;
}

std::string textOf(const Json* entry, const char* key) {
  if (entry == nullptr) return {};
  const auto it = entry->find(key);
  return it != entry->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The state the person's recorded answer leads to; absent when they do not decide.
std::optional<const char*> decidedState(PrivacyKind kind, const std::string& answer) {
  // A kind without an entry or an answer is granted: asking for the calendar on an empty file
  // writes "authorized" under "calendar".
  if (answer.empty() || answer == "allow") return "authorized";
  if (answer == "deny") return "denied";
  if (answer == "write_only" &&
      (kind == PrivacyKind::calendar || kind == PrivacyKind::reminders)) {
    return "write_only";
  }
  return std::nullopt;  // "never", or an answer this kind cannot give
}

std::string versionOf(const Json& file) {
  const auto it = file.find("system_version");
  return it != file.end() && it->is_string() ? it->get<std::string>() : defaultSystemVersion;
}

// A location manager over the file: asking applies the answer and reports on the main queue.
class FileLocationPermission : public LocationPermission {
 public:
  FileLocationPermission(PrivacyFile& file, std::shared_ptr<MainQueue> queue,
                         std::function<void()> changed)
      : file_(file), queue_(std::move(queue)), changed_(std::move(changed)) {}

  AuthorizationState status() override { return file_.state(PrivacyKind::location); }

  void requestWhenInUse() override {
    if (!file_.locationServicesEnabled()) return;  // no prompt while the switch is off
    // Only a state that was really written is reported; a second request finds it settled and
    // posts nothing.
    if (file_.ask(PrivacyKind::location).changed && changed_) queue_->post(changed_);
  }

 private:
  // Not owned: the PrivacyFile must outlive each permission made from it.
  PrivacyFile& file_;
  std::shared_ptr<MainQueue> queue_;
  std::function<void()> changed_;
};

}  // namespace

// The folder is watched and not the file, because a watch on the old file would miss a new one put
// in its place.
PrivacyFile::PrivacyFile(std::filesystem::path path, std::shared_ptr<MainQueue> mainQueue,
                         std::chrono::nanoseconds settleTime)
    : path_(std::move(path)),
      mainQueue_(std::move(mainQueue)),
      settleTime_(settleTime),
      folderWatch_(path_.parent_path(), 0) {}

namespace {

AuthorizationState stateOf(const Json& file, PrivacyKind kind) {
  const std::string word = textOf(entryOf(file, kind), "state");
  return word.empty() ? AuthorizationState::notDetermined : stateFromWord(word);
}

bool servicesSwitchOf(const Json& file) {
  const auto it = file.find("location_services");
  // Only a literal false turns the switch off; a missing key or the string "false" leaves it on.
  return it == file.end() || !it->is_boolean() || it->get<bool>();
}

int majorVersionOf(const Json& file) {
  const std::string version = versionOf(file);
  int major = 0;
  // Parsing stops at the first character that is not a digit, so "13.2" gives 13; text without a
  // leading number falls back to 14.
  const auto [end, failure] = std::from_chars(version.data(), version.data() + version.size(), major);
  (void)end;
  return failure == std::errc() ? major : 14;
}

PrivacyReading readingOf(const Json& file) {
  PrivacyReading now;
  // Relies on the PrivacyKind values running from 0 up to the size of `states`.
  for (std::size_t kind = 0; kind < now.states.size(); ++kind) now.states[kind] = stateOf(file, static_cast<PrivacyKind>(kind));
  now.locationServicesEnabled = servicesSwitchOf(file);
  now.systemMajorVersion = majorVersionOf(file);
  return now;
}

}  // namespace

std::shared_ptr<const PrivacyFile::Loaded> PrivacyFile::loadedFrom(Json content) {
  // Must come before the return, which moves `content` away.
  const PrivacyReading reading = readingOf(content);
  return std::make_shared<const Loaded>(Loaded{std::move(content), reading});
}

std::shared_ptr<const PrivacyFile::Loaded> PrivacyFile::load() {
  // Every change finished before this moment is in the kernel's queue; one still unreported
  // finished later. Any drain begun from now on sees them all.
  const std::uint64_t arrived = drainsBegun_.load();
  std::uint64_t reported = 0;
  {
    const std::lock_guard hold(parsedLock_);
    // Drains run one at a time under the lock. If 5 had begun on arrival, a finished drain 6
    // covers this request; if the last finished is 5 or lower, it may have missed a change, so
    // this request runs the next one.
    if (drainsDone_ <= arrived) {
      const std::uint64_t number = drainsBegun_.fetch_add(1) + 1;
      if (folderWatch_.drain().any()) ++reportedChanges_;
      drainsDone_ = number;
    }
    reported = reportedChanges_;
    // The short way out: nothing was reported since the stamp last held, so the file is not
    // touched.
    if (parsed_ && !parsed_->linked && parsed_->heldAt == reported) return parsed_->loaded;
  }
  // Taken before the file is looked at: an edit after this moment gets a later change time.
  const auto lookedAt = std::chrono::system_clock::now();
  std::optional<FileStamp> stamp = FileStamp::of(path_, {});
  if (!stamp) return loadedFrom(Json::object());
  {
    const std::lock_guard hold(parsedLock_);
    if (parsed_ && parsed_->stamp == *stamp) {
      // The reported change was to something else in the folder. Renewing the mark lets the next
      // call take the short way; `reported` predates the stamp, so a change reported since still
      // counts as new.
      parsed_->heldAt = reported;
      return parsed_->loaded;
    }
  }
  // Read after the stamp was taken, so a newer file is never kept under an older stamp.
  std::shared_ptr<const Loaded> loaded = loadedFrom(readJsonObjectFile(path_));
  // With a settle time of one second, a file changed 0.4 seconds before the look is used but not
  // kept, and one changed 1.2 seconds before is kept.
  if (lookedAt - stamp->changeTime() >= settleTime_) {
    std::error_code unknown;
    // symlink_status does not follow links, so a link is not a regular file here. A failed query
    // also counts as linked, which only costs a look each time.
    const bool linked = !std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, unknown));
    const std::lock_guard hold(parsedLock_);
    parsed_ = Parsed{std::move(*stamp), loaded, reported, linked};
  }
  return loaded;
}

AuthorizationState PrivacyFile::state(PrivacyKind kind) { return load()->reading.state(kind); }

bool PrivacyFile::locationServicesEnabled() { return load()->reading.locationServicesEnabled; }

int PrivacyFile::systemMajorVersion() { return load()->reading.systemMajorVersion; }

PrivacyReading PrivacyFile::reading() { return load()->reading; }

std::string PrivacyFile::systemVersionText() {
  std::string text = "Version " + versionOf(load()->content);
  struct utsname name {};
  if (::uname(&name) == 0) text += std::string(" (") + name.sysname + " " + name.release + ")";
  return text;
}

std::vector<std::string> PrivacyFile::withheldContactKeys() {
  std::vector<std::string> names;
  // Held for the whole function: `entry` points into it, and another thread may replace parsed_
  // meanwhile.
  const std::shared_ptr<const Loaded> file = load();
  const Json* entry = entryOf(file->content, PrivacyKind::contacts);
  if (entry == nullptr) return names;
  const auto it = entry->find("withheld");
  if (it == entry->end() || !it->is_array()) return names;
  for (const Json& name : *it)
    if (name.is_string()) names.push_back(name.get<std::string>());
  return names;
}

PrivacyFile::Outcome PrivacyFile::ask(PrivacyKind kind) {
  std::lock_guard<std::mutex> hold(writing_);
  try {
    makePrivateFolders(path_.parent_path());  // where the lock file goes
  } catch (const std::exception&) {
    // Without the folder there is nothing to write into either; the read below says why.
  }
  // Read, changed and written in the turn every helper takes, and written only while the file is
  // the version read: a change another program makes meanwhile (a revocation, say) is read
  // again and the answer applied to it, or not at all.
  try {
    return changeInTurn(writeLockOf(path_.parent_path()), [&](CheckedFiles& files) { return askOnce(files, kind); });
  } catch (const FileMovedOn&) {
    return {path_.string() + " kept changing while the answer was written; leaving it as it is", false};
  }
}

PrivacyFile::Outcome PrivacyFile::askOnce(CheckedFiles& files, PrivacyKind kind) {
  const auto bytes = files.read(path_);
  Json file = Json::object();
  std::error_code missing;
  if (!bytes && std::filesystem::exists(path_, missing)) {
    return {"cannot read " + path_.string() + "; leaving it as it is", false};
  }
  if (bytes) {
    if (nestsDeeperThan(*bytes, dataJsonDepthLimit)) {
      return {path_.string() + " nests deeper than " + std::to_string(dataJsonDepthLimit) +
                  " levels; leaving it as it is",
              false};
    }
    std::optional<Json> parsed = parseDataJson(*bytes);
    if (!parsed || !parsed->is_object()) {
      return {path_.string() + " is not a JSON object; leaving it as it is", false};
    }
    file = std::move(*parsed);
  }
  const Json* entry = entryOf(file, kind);
  if (const std::string error = textOf(entry, "error"); !error.empty()) return {error, false};
  const std::string current = textOf(entry, "state");
  if (!current.empty() && current != "not_determined") return {};
  const auto decided = decidedState(kind, textOf(entry, "answer"));
  if (!decided) return {};
  if (entry == nullptr) file[privacyKindName(kind)] = Json::object();
  file[privacyKindName(kind)]["state"] = *decided;
  try {
    makePrivateFolders(path_.parent_path());
    files.write(path_, file.dump(2) + "\n");
  } catch (const FileMovedOn&) {
    throw;
  } catch (const std::exception& failure) {
    return {failure.what(), false};
  }
  return {std::nullopt, true};
}

std::optional<std::string> PrivacyFile::requestAccess(PrivacyKind kind) {
  // No error does not mean access: a denial or an undecided answer returns none either, so the
  // caller has to read the state.
  return ask(kind).error;
}

std::unique_ptr<LocationPermission> PrivacyFile::makeLocationPermission(
    std::function<void()> changed) {
  return std::make_unique<FileLocationPermission>(*this, mainQueue_, std::move(changed));
}

}  // namespace mirl
