// Reading the vdir tree of calendars: accounts, their calendar folders and their metadata files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "platform/calendar_kind_words.h"
#include "platform/event_store.h"
#include "platform/linux/calendar_store/vdirsyncer_config.h"

namespace mirl::calendar_tree {

// Names of the files and folders of the tree (see docs/data-root.md for the whole layout).
inline constexpr const char* accountFile = ".mirl-account.json";
inline constexpr const char* calendarFile = ".mirl-calendar.json";
inline constexpr const char* defaultsFile = ".mirl-defaults.json";
inline constexpr const char* displayNameFile = "displayname";  // vdirsyncer metadata
inline constexpr const char* colorFile = "color";              // vdirsyncer metadata
inline constexpr const char* itemExtension = ".ics";
inline constexpr const char* stagingPrefix = ".new-";  // + the new calendar's id
inline constexpr const char* seedStagingPrefix = ".new-calendars-";  // in the data root, + an id
inline constexpr const char* trashPrefix = ".trash-";  // + an id

struct Account {
  std::filesystem::path folder;
  Source source;
  bool takesEvents = true;     // new event calendars may be made here
  bool takesReminders = true;  // new reminder lists may be made here
};

struct CalendarFolder {
  std::filesystem::path folder;
  Calendar calendar;
};

// One reading of the whole tree, in store order: accounts by folder name, each account's
// calendars by folder name. Hidden entries, files and anything unreadable are skipped.
struct Snapshot {
  std::vector<Account> accounts;
  std::vector<CalendarFolder> calendars;

  const Account* account(const std::string& sourceId) const;
  const CalendarFolder* calendar(const std::string& id) const;
};

// `synced` is what vdirsyncer's configuration says: folders it keeps in step with a CalDAV server
// are read as CalDAV accounts and calendars unless their own metadata says otherwise.
using Synced = std::vector<vdirsyncer::SyncedFolder>;
Snapshot readTree(const std::filesystem::path& root,
                  const Synced& synced = vdirsyncer::currentSyncedFolders());
// One calendar folder of `account`, or absent when it is gone or not a calendar folder.
std::optional<CalendarFolder> readCalendarFolder(const Account& account,
                                                 const std::filesystem::path& folder,
                                                 const Synced& synced = vdirsyncer::currentSyncedFolders());

// One account folder, with defaults for what its metadata leaves out.
Account readAccountFolder(const std::filesystem::path& folder,
                          const Synced& synced = vdirsyncer::currentSyncedFolders());

// The calendar set for new events (or reminders), as recorded: its id and, as a hint to find it
// without reading the whole tree, the names of its account and calendar folders. It may name
// nothing any more; the hint may be absent or stale.
struct RecordedDefault {
  std::string id;
  std::string accountFolder;
  std::string calendarFolder;
};
std::optional<RecordedDefault> recordedDefault(const std::filesystem::path& root, EntityType entity);
Json defaultEntry(const CalendarFolder& calendar);

// A single plain folder name: not empty, not hidden, no separator, not "." or "..".
bool plainFolderName(const std::string& name);

// "#RRGGBB" (or "#RRGGBBAA", as CalDAV servers write it) to a colour; absent otherwise.
std::optional<Rgb> parseColorFile(std::string_view text);
std::string colorFileText(const Rgb& color);

// Text forms used in the metadata files (the type words are in calendar_kind_words.h).
const char* entityWord(EntityType entity);

// A fresh random identifier in the upper-case 8-4-4-4-12 form.
std::string newIdentifier();
// A stable identifier for a folder made by another program, from its names in the tree.
std::string derivedIdentifier(const std::string& accountName, const std::string& calendarName);

}  // namespace mirl::calendar_tree
