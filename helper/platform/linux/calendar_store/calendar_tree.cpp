/*
 * Reads a two-level directory tree into a Snapshot of accounts and calendars, and converts the
 * words, colours and identifiers its metadata uses. readTree reads each account before the folders
 * below it, because the account's type and folder name supply defaults for its calendars. A field
 * recorded in JSON wins, then what vdirsyncer's configuration implies, then a guess from folder
 * names or item content. No state is kept between calls, so a Snapshot is a copy that does not
 * follow later changes to the tree.
 */
#include "platform/linux/calendar_store/calendar_tree.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/linux/calendar_store/item_text.h"
#include "platform/linux/file_io/data_json.h"
#include "platform/linux/file_io/file_replace.h"

namespace mirl::calendar_tree {
namespace fs = std::filesystem;
namespace {

std::string trimmedText(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A value of the wrong JSON type counts as missing, so a hand-edited file yields defaults instead
// of an exception.
std::string textField(const Json& object, const char* key, std::string fallback = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flagField(const Json& object, const char* key, bool fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The metadata files and the staging and trash prefixes all start with a dot, so this one test
// keeps them out of a reading.
bool hidden(const fs::path& name) { return name.string().starts_with("."); }

// Sub-folders of `folder` that are not hidden, by name.
std::vector<fs::path> visibleFolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // The error_code overloads do not throw: a folder that cannot be opened gives an empty list, and
  // a failure midway keeps what was found before it.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Separate from `error`, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code typeError;
    if (hidden(it->path().filename()) || !it->is_directory(typeError)) continue;
    found.push_back(it->path());
  }
  // Directory iteration has no defined order; the store order of Snapshot comes from this sort.
  std::sort(found.begin(), found.end());
  return found;
}

// A missing type arrives here as an empty word and means local. A word outside the list becomes
// unknown, so a misspelling does not pass for a local account.
SourceType sourceTypeFrom(const std::string& word) {
  if (word.empty() || word == "local") return SourceType::local;
  if (word == "exchange") return SourceType::exchange;
  if (word == "caldav") return SourceType::caldav;
  if (word == "mobileme") return SourceType::mobileme;
  if (word == "subscribed") return SourceType::subscribed;
  if (word == "birthdays") return SourceType::birthdays;
  return SourceType::unknown;
}

// The recorded word decides before the account does. In a mobileme account an empty word gives
// caldav, but an unlisted word gives unknown and does not fall back to the account.
CalendarType calendarTypeFrom(const std::string& word, SourceType account) {
  if (word == "local") return CalendarType::local;
  if (word == "caldav") return CalendarType::caldav;
  if (word == "exchange") return CalendarType::exchange;
  if (word == "subscription") return CalendarType::subscription;
  if (word == "birthday") return CalendarType::birthday;
  if (!word.empty()) return CalendarType::unknown;
  switch (account) {  // unrecorded: what an account of that kind holds
    case SourceType::exchange: return CalendarType::exchange;
    case SourceType::caldav:
    case SourceType::mobileme: return CalendarType::caldav;
    case SourceType::subscribed: return CalendarType::subscription;
    case SourceType::birthdays: return CalendarType::birthday;
    default: return CalendarType::local;
  }
}

// Subscribed and birthday accounts refuse new calendars whatever their metadata says. Elsewhere a
// missing or non-array `takes` allows both entities, while an empty array allows neither.
bool takes(const Json& account, const char* entity, SourceType type) {
  if (type == SourceType::subscribed || type == SourceType::birthdays) return false;
  const auto it = account.find("takes");
  if (it == account.end() || !it->is_array()) return true;
  return std::find(it->begin(), it->end(), Json(entity)) != it->end();
}

// A folder without our metadata holds reminders when its first item is a to-do and no event.
EntityType guessedEntity(const fs::path& folder) {
  std::vector<fs::path> items;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == itemExtension && !hidden(it->path().filename())) {
      items.push_back(it->path());
    }
  }
  if (items.empty()) return EntityType::event;
  // Only the item with the smallest path is parsed, so the guess costs one file and does not vary
  // with directory order.
  const auto bytes = ical::readItemText(*std::min_element(items.begin(), items.end()));
  if (!bytes) return EntityType::event;
  const ical::ComponentPtr parsed = ical::parse(*bytes);
  if (!parsed) return EntityType::event;
  icalcomponent* root = parsed.get();
  // The root is tested as well as its direct children, because a file may hold a bare VTODO with
  // no VCALENDAR around it.
  const bool todo = icalcomponent_isa(root) == ICAL_VTODO_COMPONENT ||
                    icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT) != nullptr;
  const bool event = icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT ||
                     icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT) != nullptr;
  return todo && !event ? EntityType::reminder : EntityType::event;
}

}  // namespace

Account readAccountFolder(const fs::path& folder, const Synced& synced) {
  const Json meta = readJsonObjectFile(folder / accountFile);
  const std::string name = folder.filename().string();
  // An account folder vdirsyncer fills with a server's calendars is that server's account.
  const vdirsyncer::SyncedFolder* server = syncOf(synced, folder);
  const std::string recordedType = textField(meta, "type");
  // A recorded "exchange" drops the server, so the type stays exchange and the title falls back to
  // the folder name. A recorded "caldav" or no type at all keeps it, and the host can become the
  // title.
  if (server != nullptr && (!server->collections || !(recordedType.empty() || recordedType == "caldav"))) {
    server = nullptr;  // one synced calendar does not make its account a server's, nor does a record
  }
  const bool named = server != nullptr && !server->serverHost.empty();
  Account account;
  account.folder = folder;
  // The empty calendar name makes the hashed key "name/", which no calendar shares since folder
  // names are not empty. Without a recorded id, renaming the folder changes the identifier.
  account.source.id = textField(meta, "id", derivedIdentifier(name, ""));
  account.source.title = textField(meta, "title", named ? server->serverHost : name);
  account.source.type = sourceTypeFrom(server != nullptr ? "caldav" : recordedType);
  account.source.isDelegate = flagField(meta, "delegate", false);
  account.source.ownerAddress = textField(meta, "owner");
  // Needs source.type to be set already, since the type can overrule the recorded list.
  account.takesEvents = takes(meta, "event", account.source.type);
  account.takesReminders = takes(meta, "reminder", account.source.type);
  return account;
}

namespace {

// FNV-1a: xor the byte, then multiply, wrapping modulo 2^64. Reading bytes as unsigned keeps the
// hash of non-ASCII names the same whether or not plain char is signed.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash) {
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Prints 128 bits as 36 characters, which with the terminator exactly fill the buffer. A `high` of
// 0x0123456789ABCDEF gives 01234567-89AB-CDEF. No version or variant bits are set.
std::string uuidText(std::uint64_t high, std::uint64_t low) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

}  // namespace

// The pointer refers into `accounts`, so it is valid only while the snapshot lives and that vector
// is unchanged. If two accounts record the same id, the first in store order is returned.
const Account* Snapshot::account(const std::string& sourceId) const {
  for (const Account& a : accounts) {
    if (a.source.id == sourceId) return &a;
  }
  return nullptr;
}

const CalendarFolder* Snapshot::calendar(const std::string& id) const {
  for (const CalendarFolder& c : calendars) {
    if (c.calendar.id == id) return &c;
  }
  return nullptr;
}

std::optional<CalendarFolder> readCalendarFolder(const Account& account, const fs::path& folder,
                                                 const Synced& synced) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::nullopt;
  const Json meta = readJsonObjectFile(folder / calendarFile);
  CalendarFolder entry;
  entry.folder = folder;
  Calendar& c = entry.calendar;
  const std::string name = folder.filename().string();
  // Both folder names go into the derived id, so calendars called "home" in two accounts stay
  // distinct.
  c.id = textField(meta, "id", derivedIdentifier(account.folder.filename().string(), name));
  const std::string entity = textField(meta, "entity");
  // guessedEntity runs only when neither word is recorded, so a calendar with metadata needs no
  // item opened here.
  c.entity = entity == "reminder"  ? EntityType::reminder
             : entity == "event"   ? EntityType::event
                                   : guessedEntity(folder);
  const auto title = readWholeFile(folder / displayNameFile);
  c.title = title ? trimmedText(*title) : std::string();
  // A displayname file holding only whitespace counts as no title.
  if (c.title.empty()) c.title = name;
  if (const auto color = readWholeFile(folder / colorFile)) c.color = parseColorFile(*color);
  // A single calendar folder vdirsyncer syncs with a server is a CalDAV calendar in any account.
  const vdirsyncer::SyncedFolder* server = syncOf(synced, folder);
  const bool single = server != nullptr && !server->collections;
  // The order is the recorded word, then "caldav" for a singly synced folder, then whatever the
  // account's type implies.
  c.type = calendarTypeFrom(textField(meta, "type", single ? "caldav" : ""), account.source.type);
  const bool system = c.type == CalendarType::birthday;
  const bool subscription = c.type == CalendarType::subscription;
  // The calendar's type only sets defaults for these three flags; a recorded boolean overrides
  // each. With none recorded, a birthday calendar is immutable and not writable, and a
  // subscription is subscribed and not writable.
  c.subscribed = flagField(meta, "subscribed", subscription);
  c.immutable = flagField(meta, "immutable", system);
  c.writable = flagField(meta, "writable", !(system || subscription));
  c.source = account.source;
  return entry;
}

Snapshot readTree(const fs::path& root, const Synced& synced) {
  Snapshot snapshot;
  for (const fs::path& accountFolder : visibleFolders(root)) {
    Account account = readAccountFolder(accountFolder, synced);
    for (const fs::path& folder : visibleFolders(accountFolder)) {
      if (auto calendar = readCalendarFolder(account, folder, synced)) {
        snapshot.calendars.push_back(std::move(*calendar));
      }
    }
    // Moved only after the inner loop, which still reads `account`. An account without calendars
    // is listed too.
    snapshot.accounts.push_back(std::move(account));
  }
  return snapshot;
}

std::optional<RecordedDefault> recordedDefault(const fs::path& root, EntityType entity) {
  const Json defaults = readJsonObjectFile(root / defaultsFile);
  const auto it = defaults.find(entityWord(entity));
  if (it == defaults.end()) return std::nullopt;
  RecordedDefault recorded;
  // Two forms are accepted: a bare string is the id without folder hints, while an object may
  // carry both.
  if (it->is_string()) {
    recorded.id = it->get<std::string>();
  } else if (it->is_object()) {
    recorded.id = textField(*it, "id");
    recorded.accountFolder = textField(*it, "account_folder");
    recorded.calendarFolder = textField(*it, "calendar_folder");
  }
  if (recorded.id.empty()) return std::nullopt;
  return recorded;
}

// The keys must match those recordedDefault reads. A folder root/work/home yields "work" and
// "home", so the path must not end in a slash.
Json defaultEntry(const CalendarFolder& calendar) {
  return Json{{"id", calendar.calendar.id},
              {"account_folder", calendar.folder.parent_path().filename().string()},
              {"calendar_folder", calendar.folder.filename().string()}};
}

// Refusing a leading dot covers "." and ".." as well as hidden names. A std::string can hold a
// NUL, which would cut the name short in a system call.
bool plainFolderName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::optional<Rgb> parseColorFile(std::string_view text) {
  const std::string value = trimmedText(text);
  if (value.size() != 7 && value.size() != 9) return std::nullopt;
  if (value[0] != '#') return std::nullopt;
  // Must come before the channels are read: std::stoul throws on text without digits and accepts
  // signs and spaces.
  if (value.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) return std::nullopt;
  const auto channel = [&value](std::size_t at) {
    return static_cast<double>(std::stoul(value.substr(at, 2), nullptr, 16)) / 255.0;
  };
  // "#FF8000" gives 1.0, 128/255 (about 0.502) and 0.0, with alpha 1.0 because no fourth pair is
  // present.
  Rgb color{channel(1), channel(3), channel(5), value.size() == 9 ? channel(7) : 1.0};
  return color;
}

// Alpha is not written. A component of 0.5 becomes 127.5, rounds to 128 and prints as 80; the
// clamp keeps each channel to two digits, so the text fits its eight bytes.
std::string colorFileText(const Rgb& color) {
  const auto byte = [](double component) {
    return static_cast<unsigned>(std::clamp(std::round(component * 255.0), 0.0, 255.0));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color.red), byte(color.green),
                byte(color.blue));
  return text;
}

const char* entityWord(EntityType entity) {
  return entity == EntityType::event ? "event" : "reminder";
}

std::string newIdentifier() {
  std::random_device entropy;
  const auto draw = [&entropy] {
    return (static_cast<std::uint64_t>(entropy()) << 32) | entropy();
  };
  return uuidText(draw(), draw());
}

// A slash cannot occur in a folder name, so different pairs of names give different keys. Two
// hashes of one key, from different starting values, fill the 128 bits. These identifiers are
// recomputed at each reading, so changing the key or the constants would rename every calendar and
// account without a recorded id.
std::string derivedIdentifier(const std::string& accountName, const std::string& calendarName) {
  const std::string key = accountName + '/' + calendarName;
  return uuidText(fnv1a(key, 0xcbf29ce484222325ULL), fnv1a(key, 0x84222325cbf29ce4ULL));
}

}  // namespace mirl::calendar_tree
