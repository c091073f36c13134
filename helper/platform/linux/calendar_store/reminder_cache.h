// Reading reminder item files, and the reminders read from them kept between reads and checked
// against the file on every read, so that a listing parses only the files changed since the last.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/line_baseline.h"
#include "platform/linux/calendar_store/reminder_component.h"
#include "platform/linux/file_io/stamped_file_cache.h"

namespace mirl::ical {

// One reminder of a file and which of the file's items it is.
struct FileReminder {
  event_items::ItemKey key;
  Reminder reminder;
};

class ReminderCache {
 public:
  // The reminders the file holds now, its first item first (one per UID, see TodoFile); none
  // when it cannot be read. The file is parsed again whenever its size, change time or inode
  // differ from when it was last parsed, and dates read on this machine's clock (days,
  // floating times) are worked out on every call, so each call sees the file and the zone as
  // they are now.
  std::vector<FileReminder> remindersOf(const std::filesystem::path& file, const ItemContext& context,
                                        LocalMidnights& midnights);
  // The same, for a file whose stamp the caller took (when its folder last changed): the file is
  // parsed again only when that stamp differs from the one it was parsed under.
  std::vector<FileReminder> remindersOf(const std::filesystem::path& file, const FileStamp& seen,
                                        const ItemContext& context, LocalMidnights& midnights);

  // Forgets every file not in `paths` (files gone from the tree).
  void retainOnly(const std::unordered_set<std::string>& paths);
  // How many files it holds.
  std::size_t size() const { return cache_.size(); }

 private:
  StampedFileCache<std::vector<FileReminder>> cache_;
};

// Parses one reminder file: the VCALENDAR and its VTODO (the one without RECURRENCE-ID).
// A file may hold other items too (an export copied in): each UID is a reminder of its own
// (as event_items::itemsIn groups them), and `key` says which (absent: the file's first).
struct TodoFile {
  std::filesystem::path path;
  ComponentPtr root;
  icalcomponent* todo = nullptr;
  ItemContext context;
  // The file's lines as read, when it was read to be changed and its lines match its tree.
  std::optional<LineBaseline> lines;
  std::optional<event_items::ItemKey> key = std::nullopt;

  // The file's text: for a file read with its lines, those lines with only what changed rewritten.
  std::string text();
  // Every VTODO of the reminder's UID.
  std::vector<icalcomponent*> components() const;
};
// Absent when the file cannot be read, is not iCalendar or holds no VTODO (of that item).
std::optional<TodoFile> readTodo(const std::filesystem::path& path, ItemContext context,
                                 const std::optional<event_items::ItemKey>& key = std::nullopt);
// The same, keeping the file's lines to write back all that a change does not touch.
std::optional<TodoFile> readTodoToChange(const std::filesystem::path& path, ItemContext context,
                                         const std::optional<event_items::ItemKey>& key = std::nullopt);
// A VCALENDAR holding nothing yet.
ComponentPtr emptyTodoCalendar();

}  // namespace mirl::ical
