// The calendar store kept as a vdir tree of iCalendar files, shared with vdirsyncer, khal and todoman.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/event_store.h"
#include "platform/linux/calendar_store/folder_digests.h"
#include "platform/linux/calendar_store/item_cache.h"
#include "platform/linux/calendar_store/reminder_cache.h"
#include "platform/linux/calendar_store/watched_tree.h"
#include "platform/linux/file_io/checked_files.h"

namespace mirl {

// `root` holds one folder per account and in it one folder per calendar (see
// docs/data-root.md). On first use an absent root is made with one local account holding a
// calendar and a reminder list, the defaults pointing at them. Every change is atomic on disk: a new calendar appears
// whole, a removed one vanishes whole. The tree and the parsed items are kept between calls;
// each call first takes in what changed since the last, by this process or another. Item
// changes are made in a turn every helper on the data takes (the lock file beside the root),
// each to the file as it is at that moment, and written only while the file stays so.
class VdirEventStore : public EventStore {
 public:
  explicit VdirEventStore(std::filesystem::path root);

  std::vector<Source> sources() override;
  std::vector<Calendar> calendars(EntityType entity) override;
  std::optional<Calendar> defaultCalendar(EntityType entity) override;
  Calendar createCalendar(const CalendarDraft& draft) override;
  Calendar updateCalendar(const std::string& id, const CalendarChange& change) override;
  void removeCalendar(const std::string& id) override;
  std::vector<Event> events(Instant start, Instant end,
                            const std::optional<std::vector<std::string>>& calendarIds,
                            std::size_t limit) override;
  std::optional<Event> eventWithItemId(const std::string& itemId) override;
  std::optional<Event> eventWithEventId(const std::string& eventId) override;
  Event saveEvent(const Event& event, Span span) override;
  void removeEvent(const Event& event, Span span) override;
  std::vector<Reminder> reminders(ReminderStatus status,
                                  const std::optional<std::vector<std::string>>& calendarIds) override;
  std::optional<Reminder> reminderWithItemId(const std::string& itemId) override;
  Reminder saveReminder(const Reminder& reminder) override;
  void removeReminder(const Reminder& reminder) override;
  void reset() override;
  std::uint64_t generation() override;

 private:
  void prepare();
  // The tree with every change finished before the call; files gone from it are forgotten.
  std::shared_ptr<const calendar_tree::TreeState> fresh();
  Event createEvent(CheckedFiles& files, const calendar_tree::Snapshot& tree, const Event& event);
  // One attempt at a change, on the files as they are now; FileMovedOn when one changed meanwhile.
  Event saveEventOnce(CheckedFiles& files, const Event& wanted, Span span);
  void removeEventOnce(CheckedFiles& files, const Event& event, Span span);
  Reminder saveReminderOnce(CheckedFiles& files, const Reminder& wanted);
  void removeReminderOnce(CheckedFiles& files, const Reminder& reminder);
  std::filesystem::path root_;
  std::filesystem::path writeLock_;  // in the data root, the folder above the tree
  // Changes of one item are read, changed and written whole; this keeps two requests of this
  // process from writing the same item at once (different items never wait on each other's disk).
  std::mutex itemWrites_;
  event_items::ItemCache items_;
  event_items::FolderDigests digests_;  // per calendar folder, over items_
  ical::ReminderCache reminderCache_;
  std::unique_ptr<calendar_tree::WatchedTree> tree_;  // made once the root exists
};

}  // namespace mirl
