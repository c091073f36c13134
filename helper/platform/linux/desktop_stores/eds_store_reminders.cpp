// The reminder half of the EDS store: the VTODOs of the task lists.
#include <algorithm>

#include "bridge/local_time.h"
#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/reminder_cache.h"
#include "platform/linux/calendar_store/reminder_component.h"
#include "platform/linux/desktop_stores/eds_event_store.h"
#include "platform/linux/desktop_stores/eds_sources.h"

namespace mirl {
namespace {

constexpr const char* theReminder = "The reminder";

// The task's own component among what the data server holds for its UID (a repeating task may
// have detached occurrences beside it).
icalcomponent* ownTodo(icalcomponent* root) {
  for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(root, ICAL_VTODO_COMPONENT)) {
    if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr) return c;
  }
  return nullptr;
}

// A task as read to change it: the VCALENDAR of its components and its own VTODO in it.
struct StoredTodo {
  ical::ComponentPtr root;
  icalcomponent* todo = nullptr;
};

// Reads afresh from the data server on each call. Besides loading a task to change, it serves
// saveReminder and removeReminder as the test of whether a list holds the UID.
std::optional<StoredTodo> todoIn(ECalClient* client, const std::string& uid) {
  eds::UidComponents read = eds::componentsOf(client, uid);
  if (read.components.empty()) return std::nullopt;
  StoredTodo stored{eds::calendarOf(read), nullptr};
  stored.todo = ownTodo(stored.root.get());
  if (stored.todo == nullptr) return std::nullopt;
  return stored;
}

// Makes only what a fresh task needs beyond the reminder's own fields: UID, status and creation
// time. saveReminder runs writeReminder after it, so the values set here are in place before the
// reminder's are written.
StoredTodo newTodo(const Reminder& r) {
  StoredTodo made{ical::emptyTodoCalendar(), icalcomponent_new(ICAL_VTODO_COMPONENT)};
  // From here the root owns the task, just as the task owns each property added to it, so nothing
  // here is freed by hand.
  icalcomponent_add_component(made.root.get(), made.todo);
  const std::string uid = r.externalId.empty() ? calendar_tree::newIdentifier() : r.externalId;
  icalcomponent_add_property(made.todo, icalproperty_new_uid(uid.c_str()));
  icalcomponent_add_property(made.todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  icalcomponent_add_property(made.todo,
                             icalproperty_new_created(ical::timeIn(now(), ical::TimeForm{false, nullptr, true, {}})));
  return made;
}

}  // namespace

// Each UID gives at most one reminder, read from its task; detached occurrences are not listed by
// themselves. Absent `calendarIds` means every list, an empty one none.
std::vector<Reminder> EdsEventStore::reminders(ReminderStatus status,
                                               const std::optional<std::vector<std::string>>& calendarIds) {
  std::vector<Reminder> out;
  ical::LocalMidnights midnights;
  for (const Calendar& list : calendars(EntityType::reminder)) {
    if (calendarIds && std::find(calendarIds->begin(), calendarIds->end(), list.id) == calendarIds->end()) continue;
    const GObjectPtr<ESource> source = eds_->source(list.id);
    ECalClient* client = source ? eds_->calendar(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS) : nullptr;
    // A list whose client cannot be had is passed over, so the others still show. A refusal from
    // componentsByUid is not caught and ends the whole call.
    if (client == nullptr) continue;
    for (eds::UidComponents& each : eds::componentsByUid(client)) {
      // componentsByUid puts the component without RECURRENCE-ID first, so the front is the task
      // itself when there is one.
      icalcomponent* todo = each.components.empty() ? nullptr : each.components.front().get();
      if (todo == nullptr || icalcomponent_isa(todo) != ICAL_VTODO_COMPONENT) continue;
      Reminder r = ical::reminderFrom(todo, ical::ItemContext{each.uid, list.id, {}}, &midnights);
      if (hasStatus(r, status)) out.push_back(std::move(r));
    }
  }
  return out;
}

// The id does not say which list it belongs to, so the lists are asked in turn and the first that
// holds it answers.
std::optional<Reminder> EdsEventStore::reminderWithItemId(const std::string& itemId) {
  if (itemId.empty()) return std::nullopt;
  for (const Calendar& list : calendars(EntityType::reminder)) {
    const GObjectPtr<ESource> source = eds_->source(list.id);
    ECalClient* client = source ? eds_->calendar(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS) : nullptr;
    if (client == nullptr) continue;
    if (auto stored = todoIn(client, itemId)) return ical::reminderFrom(stored->todo, ical::ItemContext{itemId, list.id, {}});
  }
  return std::nullopt;
}

// A reminder without an item id is made new. Any other is found, changed in a copy read from the
// server, written to the target list, and then removed from the old list if the two differ.
Reminder EdsEventStore::saveReminder(const Reminder& reminder) {
  const std::lock_guard lock(writes_);
  Calendar toList;
  if (reminder.itemId.empty()) {
    ECalClient* to = writableClient(reminder.calendarId, EntityType::reminder, &toList);
    StoredTodo made = newTodo(reminder);
    ical::writeReminder(made.todo, made.root.get(), reminder);
    ical::touch(made.todo);
    eds::replaceItems(to, {made.root.get()}, theReminder);
    eds_->changed();
    // The UID is read back from the component because newTodo may have made it up.
    return ical::reminderFrom(made.todo, ical::ItemContext{icalcomponent_get_uid(made.todo), toList.id, {}});
  }
  // Found in its own list when it is still there, else wherever it is now.
  const auto holder = [&]() -> std::optional<std::pair<Calendar, ECalClient*>> {
    std::vector<Calendar> lists = calendars(EntityType::reminder);
    // Moves the reminder's own list to the front and keeps the others in order: with lists A, B, C
    // and a reminder of C, the search runs C, A, B. The usual case then needs only one lookup.
    std::stable_partition(lists.begin(), lists.end(), [&](const Calendar& c) { return c.id == reminder.calendarId; });
    for (const Calendar& list : lists) {
      const GObjectPtr<ESource> source = eds_->source(list.id);
      ECalClient* client = source ? eds_->calendar(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS) : nullptr;
      if (client != nullptr && todoIn(client, reminder.itemId)) return std::make_pair(list, client);
    }
    return std::nullopt;
  }();
  if (!holder) throw StoreRefusal("The reminder no longer exists");
  // The source list has to be writable too, since a move removes the task from it.
  ECalClient* from = writableClient(holder->first.id, EntityType::reminder);
  ECalClient* to = writableClient(reminder.calendarId.empty() ? holder->first.id : reminder.calendarId,
                                  EntityType::reminder, &toList);
  // Read again, since the holder search kept only the list and the client. The task may have been
  // deleted in between, hence the second test.
  auto stored = todoIn(from, reminder.itemId);
  if (!stored) throw StoreRefusal("The reminder no longer exists");
  ical::writeReminder(stored->todo, stored->root.get(), reminder);
  ical::touch(stored->todo);
  // The root carries every component read for the UID, so the detached occurrences of a repeating
  // task survive the replacement and move along with it.
  eds::replaceItems(to, {stored->root.get()}, theReminder);
  // The copy is in the target list before the old one is removed, so a failure here can leave two
  // copies but never none. The copy is then taken back, and the inner catch keeps a refusal of
  // that from hiding the one that stopped the move.
  if (toList.id != holder->first.id) {
    try {
      eds::removeItem(from, reminder.itemId, theReminder);
    } catch (...) {
      try {
        eds::removeItem(to, reminder.itemId, theReminder);
      } catch (const StoreRefusal&) {
        // the copy stays; the refusal below says the move did not go through
      }
      throw;
    }
  }
  eds_->changed();
  return ical::reminderFrom(stored->todo, ical::ItemContext{reminder.itemId, toList.id, {}});
}

void EdsEventStore::removeReminder(const Reminder& reminder) {
  const std::lock_guard lock(writes_);
  // Ends at the first list that holds the item; running off the end of the loop means that none
  // did.
  for (const Calendar& list : calendars(EntityType::reminder)) {
    const GObjectPtr<ESource> source = eds_->source(list.id);
    ECalClient* client = source ? eds_->calendar(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS) : nullptr;
    if (client == nullptr || !todoIn(client, reminder.itemId)) continue;
    writableClient(list.id, EntityType::reminder);
    // Takes the detached occurrences of a repeating task along with it, as they share its UID.
    eds::removeItem(client, reminder.itemId, theReminder);
    eds_->changed();
    return;
  }
  throw StoreRefusal("The reminder no longer exists");
}

}  // namespace mirl
