/*
 * Answers privacy questions from words kept in the permission store table and, for a kind with no
 * decision yet, gets one through a dialog and writes it back. A reading compares the store's
 * change count with the kept one and fetches the entries again only when they differ. A request
 * runs under one lock: read the entry, find a dialog backend, show the question, read the entry
 * again, then write. Nothing updates the kept reading directly after a write; it is replaced once
 * the change count has moved. Location requests take the same path on a worker thread.
 */
#include "platform/linux/privacy/permission_store_privacy.h"

#include <sys/utsname.h>

#include <array>
#include <string>
#include <vector>

#include "platform/linux/privacy/privacy_kind_names.h"

namespace mirl {
namespace {

constexpr const char* tableName = "mirl";
// The rules of the system version this backend follows: write-only access exists.
constexpr int followedMajorVersion = 14;
constexpr const char* followedVersion = "14.0";

constexpr std::array<PrivacyKind, 6> allKinds = {PrivacyKind::calendar, PrivacyKind::reminders,
                                                 PrivacyKind::contacts, PrivacyKind::location,
                                                 PrivacyKind::accessibility, PrivacyKind::screen};


// Only the first word counts, so {"yes", "no"} reads as authorized. An unknown word becomes
// unrecognized rather than not determined, which keeps ask() from showing a dialog over an entry
// it does not understand.
AuthorizationState stateOfWords(const std::vector<std::string>& words) {
  if (words.empty()) return AuthorizationState::notDetermined;
  const std::string& word = words.front();
  if (word == "authorized" || word == "yes") return AuthorizationState::authorized;
  if (word == "denied" || word == "no") return AuthorizationState::denied;
  if (word == "restricted") return AuthorizationState::restricted;
  if (word == "write_only") return AuthorizationState::writeOnly;
  if (word == "not_determined" || word == "ask") return AuthorizationState::notDetermined;
  return AuthorizationState::unrecognized;
}

// These words must stay among those stateOfWords() knows: a granted answer is stored as
// "authorized" and read back as authorized.
const char* wordOf(AccessAnswer answer) {
  switch (answer) {
    case AccessAnswer::granted: return "authorized";
    case AccessAnswer::writeOnly: return "write_only";
    case AccessAnswer::denied: return "denied";
  }
  // Reached only by a value outside the enumeration, which then counts as a refusal.
  return "denied";
}

bool asksThePerson(PrivacyKind kind) {
  return kind == PrivacyKind::calendar || kind == PrivacyKind::reminders || kind == PrivacyKind::contacts ||
         kind == PrivacyKind::location;
}

std::string titleFor(PrivacyKind kind, const std::string& program) {
  const std::string quoted = "\u201c" + program + "\u201d";
  switch (kind) {
    case PrivacyKind::calendar: return quoted + " would like full access to your calendar";
    case PrivacyKind::reminders: return quoted + " would like full access to your reminders";
    case PrivacyKind::contacts: return quoted + " would like to access your contacts";
    case PrivacyKind::location: return "Allow " + quoted + " to use your location?";
    // Accessibility and screen would land here, but ask() returns for them before a question is
    // built.
    default: return quoted + " would like access";
  }
}

// The path the dialog's backend exports for this request, unique on the bus as the portal
// frontend makes it: our unique name (":1.42" as "1_42") and a token.
std::string requestHandle(GDBusConnection* bus, std::uint64_t number) {
  std::string sender = g_dbus_connection_get_unique_name(bus) != nullptr ? g_dbus_connection_get_unique_name(bus) : "";
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  // A D-Bus object path element may hold only ASCII letters, digits and underscores.
  for (char& c : sender)
    if (!g_ascii_isalnum(c)) c = '_';
  return "/org/freedesktop/portal/desktop/request/" + (sender.empty() ? std::string("mirl") : sender) + "/mirl" +
         std::to_string(number);
}

// A location manager over the store: asking shows the dialog off the main queue and reports
// the new state there.
class StoreLocationPermission : public LocationPermission {
 public:
  StoreLocationPermission(PermissionStorePrivacy& privacy, std::function<void()> changed)
      : privacy_(privacy), changed_(std::move(changed)) {}

  AuthorizationState status() override { return privacy_.state(PrivacyKind::location); }
  void requestWhenInUse() override { privacy_.askInBackground(PrivacyKind::location, changed_); }

 private:
  // Held by reference: the PermissionStorePrivacy that made this object must outlive it.
  PermissionStorePrivacy& privacy_;
  std::function<void()> changed_;
};

}  // namespace

PermissionStorePrivacy::PermissionStorePrivacy(Setup setup, std::shared_ptr<MainQueue> mainQueue)
    : setup_(std::move(setup)),
      mainQueue_(std::move(mainQueue)),
      table_(setup_.busAddress, tableName),
      cancelDialogs_(g_cancellable_new()) {}

// Runs before any member is destroyed, so the cancellable shared by all dialogs is already
// triggered when the worker, which may be inside ask(), is torn down.
PermissionStorePrivacy::~PermissionStorePrivacy() { g_cancellable_cancel(cancelDialogs_.get()); }

AuthorizationState PermissionStorePrivacy::storedState(PrivacyKind kind, std::optional<std::string>* error) {
  PermissionStoreTable::Words found = table_.permissionsOf(privacyKindName(kind), setup_.texts.bundleIdentifier);
  if (error != nullptr) *error = found.error;
  return stateOfWords(found.words);
}

PrivacyReading PermissionStorePrivacy::reading() {
  // Must be taken before the entries are read. Taken afterwards, a change landing in between would
  // file old states under the new count, and they would be served until the next change.
  const std::optional<std::uint64_t> changes = table_.changeCount();
  if (changes) {
    const std::lock_guard hold(keptLock_);
    if (kept_ && keptAt_ == *changes) return *kept_;
  }
  PrivacyReading now;
  now.systemMajorVersion = followedMajorVersion;
  std::vector<std::string> ids;
  for (const PrivacyKind kind : allKinds) ids.emplace_back(privacyKindName(kind));
  const std::vector<PermissionStoreTable::Words> found = table_.permissionsOf(ids, setup_.texts.bundleIdentifier);
  // Without a change count, or with an error for even one kind, the reading is still returned but
  // not kept, so the next call goes to the store again.
  bool complete = changes.has_value();
  for (std::size_t i = 0; i < allKinds.size(); ++i) {
    // Results are matched by position: found[i] belongs to ids[i], which was built from
    // allKinds[i]. The slot in states is the kind's enum value, not i.
    now.states[static_cast<std::size_t>(allKinds[i])] = stateOfWords(found[i].words);
    complete = complete && !found[i].error;
  }
  if (complete) {
    const std::lock_guard hold(keptLock_);
    kept_ = now;
    keptAt_ = *changes;  // a change announced meanwhile has moved the count on: not kept then
  }
  return now;
}

int PermissionStorePrivacy::systemMajorVersion() { return followedMajorVersion; }

std::string PermissionStorePrivacy::systemVersionText() {
  std::string text = std::string("Version ") + followedVersion;
  struct utsname name {};
  // Gives for example "Version 14.0 (Linux 6.1.0)"; if uname fails, the text ends after "14.0".
  if (::uname(&name) == 0) text += std::string(" (") + name.sysname + " " + name.release + ")";
  return text;
}

AccessQuestion PermissionStorePrivacy::questionFor(PrivacyKind kind) const {
  AccessQuestion question;
  question.appId = setup_.texts.bundleIdentifier;
  question.title = titleFor(kind, setup_.texts.programName);
  question.body = setup_.texts.usageOf(kind);
  // Must agree with the kinds whose entry may sensibly hold "write_only"; contacts and location
  // offer no such choice.
  question.offerWriteOnly = (kind == PrivacyKind::calendar || kind == PrivacyKind::reminders) &&
                            followedMajorVersion >= 14;
  return question;
}

std::optional<std::string> PermissionStorePrivacy::ask(PrivacyKind kind, bool* changed) {
  if (changed != nullptr) *changed = false;
  if (!asksThePerson(kind)) return std::nullopt;
  // Held while the dialog is open. A second request for the same kind waits here, then finds the
  // stored answer and returns without a dialog of its own.
  const std::lock_guard hold(asking_);
  std::optional<std::string> error;
  const AuthorizationState before = storedState(kind, &error);
  if (error) return error;
  if (before != AuthorizationState::notDetermined) return std::nullopt;  // the person is asked once
  const std::optional<std::string> service = portalBackendFor(accessDialogInterface, setup_.portals);
  // Reported as an error with nothing stored, so the kind stays undetermined and a later request
  // tries again.
  if (!service) return std::string("no desktop portal backend offers an access dialog (") + accessDialogInterface + ")";
  std::string why;
  const GObjectPtr<GDBusConnection> bus = table_.connection(&why);
  if (!bus) return why;
  // The counter is raised first, so handles start at 1 and no two dialogs of this object share a
  // path.
  const std::string handle = requestHandle(bus.get(), ++requests_);
  const AccessOutcome outcome =
      askThroughDialog(bus.get(), *service, handle, questionFor(kind), cancelDialogs_.get());
  // A dialog that ended without an answer writes nothing; it does not count as a denial.
  if (!outcome.answer) return outcome.error;
  // Someone else may have decided while the dialog was open: theirs stands.
  const AuthorizationState meanwhile = storedState(kind, &error);
  if (error) return error;
  if (meanwhile != AuthorizationState::notDetermined) return std::nullopt;
  if (auto failed = table_.setPermissions(privacyKindName(kind), setup_.texts.bundleIdentifier, {wordOf(*outcome.answer)}))
    return failed;
  if (changed != nullptr) *changed = true;
  return std::nullopt;
}

std::optional<std::string> PermissionStorePrivacy::requestAccess(PrivacyKind kind) { return ask(kind); }

void PermissionStorePrivacy::askInBackground(PrivacyKind kind, std::function<void()> done) {
  std::lock_guard hold(backgroundLock_);
  // Created under the lock so that two first callers cannot each start a worker.
  if (!background_) background_ = std::make_unique<GlibWorker>();
  background_->invoke([this, kind, done = std::move(done)] {
    bool changed = false;
    ask(kind, &changed);
    // An error, or a decision that was already stored, leaves changed false and done is not
    // called.
    if (changed && done) mainQueue_->post(done);
  });
}

std::unique_ptr<LocationPermission> PermissionStorePrivacy::makeLocationPermission(std::function<void()> changed) {
  return std::make_unique<StoreLocationPermission>(*this, std::move(changed));
}

}  // namespace mirl
