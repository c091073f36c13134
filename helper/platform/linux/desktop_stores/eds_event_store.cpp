// The calendar half of the EDS store: accounts, calendars, defaults and the kept items.
#include "platform/linux/desktop_stores/eds_event_store.h"

#include <algorithm>

#include "bridge/local_time.h"
#include "platform/linux/desktop_stores/eds_items.h"
#include "platform/linux/desktop_stores/eds_sources.h"

namespace mirl {

// Answers account, calendar and default-calendar requests from the data server's registry, and
// keeps the event items of each calendar once they are read. Creating, changing or removing a
// calendar goes to the registry first, and only after success is the connection told through
// `changed()`. Kept items live in `items_` under `itemsLock_`, and are handed out only while both
// the calendar's change count and the local clock identity match. Code that needs to write items
// gets its client from `writableClient`, which refuses a missing, read-only or unopenable
// calendar.
EdsEventStore::EdsEventStore(std::shared_ptr<eds::Connection> eds) : eds_(std::move(eds)) {}

std::vector<Source> EdsEventStore::sources() { return eds::accountsOf(*eds_); }

std::vector<Calendar> EdsEventStore::calendars(EntityType entity) { return eds::calendarsOf(*eds_, entity); }

std::optional<Calendar> EdsEventStore::defaultCalendar(EntityType entity) {
  ESourceRegistry* registry = eds_->registry();
  // Both `ref_default` calls hand over a reference of their own, which GObjectPtr releases on
  // every way out.
  GObjectPtr<ESource> chosen(entity == EntityType::event ? e_source_registry_ref_default_calendar(registry)
                                                         : e_source_registry_ref_default_task_list(registry));
  // A default that is disabled or lacks the extension for `entity` counts as no default; no other
  // calendar is picked in its place.
  if (!chosen || !e_source_get_enabled(chosen.get()) || !e_source_has_extension(chosen.get(), eds::extensionOf(entity))) {
    return std::nullopt;
  }
  return eds::calendarOf(*eds_, chosen.get(), entity);
}

namespace {

// The registry's own copy of a calendar of `entity`; refuses when there is none.
GObjectPtr<ESource> calendarSource(const eds::Connection& eds, const std::string& id, EntityType entity,
                                   const char* missing) {
  // The same `missing` text covers an unknown id and a source of the other kind, so a task list
  // asked for as an event calendar is refused as one that no longer exists.
  GObjectPtr<ESource> source = eds.source(id);
  if (!source || !e_source_has_extension(source.get(), eds::extensionOf(entity))) throw StoreRefusal(missing);
  return source;
}

// Which kind a calendar source is, whatever the caller thinks.
std::optional<EntityType> entityOf(ESource* source) {
  // The calendar extension is tested first, so a source with both would count as an event
  // calendar. One with neither gives nothing, which makes updating and removing refuse it as
  // missing.
  if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) return EntityType::event;
  if (e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST)) return EntityType::reminder;
  return std::nullopt;
}

}  // namespace

Calendar EdsEventStore::createCalendar(const CalendarDraft& draft) {
  const auto accounts = sources();
  const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Source& s) { return s.id == draft.sourceId; });
  if (account == accounts.end()) throw StoreRefusal("The account no longer exists");
  // Calendars of a server account are made on the server, which the data server leaves to the
  // account's own settings; local ones it makes itself.
  if (account->type != SourceType::local) throw StoreRefusal("New calendars can be added only to the local account");
  GError* error = nullptr;
  // Made without a D-Bus object, this is a scratch source with a fresh UID. Nothing reaches the
  // registry before the commit, so a refusal up to there leaves nothing to undo.
  GObjectPtr<ESource> scratch(e_source_new(nullptr, nullptr, &error));
  if (!scratch) throw StoreRefusal("The calendar could not be made: " + eds::messageOf(error));
  e_source_set_parent(scratch.get(), draft.sourceId.c_str());
  e_source_set_display_name(scratch.get(), draft.title.c_str());
  // Asking for the extension also adds it, and that is what makes the source a calendar or a task
  // list.
  auto* extension = e_source_get_extension(scratch.get(), eds::extensionOf(draft.entity));
  e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
  if (draft.color) e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), eds::colorText(*draft.color).c_str());
  if (!e_source_registry_commit_source_sync(eds_->registry(), scratch.get(), nullptr, &error)) {
    throw StoreRefusal("The calendar could not be made: " + eds::messageOf(error));
  }
  eds_->changed();
  // The scratch source is only a template: the answer is read from the registry's own source,
  // found by the UID both share.
  const GObjectPtr<ESource> made = eds_->source(e_source_get_uid(scratch.get()));
  if (!made) throw StoreRefusal("The new calendar did not appear in the registry");
  return eds::calendarOf(*eds_, made.get(), draft.entity);
}

Calendar EdsEventStore::updateCalendar(const std::string& id, const CalendarChange& change) {
  GObjectPtr<ESource> source = eds_->source(id);
  const auto entity = source ? entityOf(source.get()) : std::nullopt;
  if (!entity) throw StoreRefusal("The calendar no longer exists");
  if (!e_source_get_writable(source.get())) throw StoreRefusal("The calendar's name and colour cannot be changed");
  // Read before the write, then patched with the requested values, so the answer does not depend
  // on when the registry's copy shows them.
  Calendar changed = eds::calendarOf(*eds_, source.get(), *entity);
  const std::string failure = eds_->writeSource(source.get(), [&] {
    if (change.title) e_source_set_display_name(source.get(), change.title->c_str());
    if (change.color) {
      auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source.get(), eds::extensionOf(*entity)));
      e_source_selectable_set_color(selectable, eds::colorText(*change.color).c_str());
    }
  });
  if (!failure.empty()) throw StoreRefusal("The calendar could not be changed: " + failure);
  eds_->changed();
  if (change.title) changed.title = *change.title;
  // The colour goes through its text form and back, so the caller gets what that text can hold,
  // not necessarily the exact value it asked for.
  if (change.color) changed.color = eds::colorOf(eds::colorText(*change.color).c_str());
  return changed;
}

void EdsEventStore::removeCalendar(const std::string& id) {
  GObjectPtr<ESource> source = eds_->source(id);
  if (!source || !entityOf(source.get())) throw StoreRefusal("The calendar no longer exists");
  if (!e_source_get_removable(source.get())) throw StoreRefusal("The calendar cannot be removed");
  GError* error = nullptr;
  if (!e_source_remove_sync(source.get(), nullptr, &error)) {
    throw StoreRefusal("The calendar could not be removed: " + eds::messageOf(error));
  }
  eds_->changed();
  // Taken only after the blocking removal, so readers of other calendars do not wait for the data
  // server. A snapshot already handed out stays valid for its holder.
  const std::lock_guard hold(itemsLock_);
  items_.erase(id);
}

std::shared_ptr<const EdsEventStore::Items> EdsEventStore::itemsOf(const Calendar& calendar) {
  // Only a change of this calendar's items makes it read again.
  const std::uint64_t changes = eds_->changesOf(calendar.id);
  const std::string clock = localClockIdentity();
  {
    const std::lock_guard hold(itemsLock_);
    const auto kept = items_.find(calendar.id);
    if (kept != items_.end() && kept->second->changes == changes && kept->second->clock == clock) return kept->second;
  }
  // The read runs without the lock, so two threads may read the same calendar at once; the later
  // one to finish replaces the other's snapshot.
  auto read = std::make_shared<Items>();
  // The count was taken before the objects are read. If it was 7 and a change makes it 8 during
  // the read, the snapshot is kept as 7, and the next call sees the mismatch and reads again.
  read->changes = changes;
  read->clock = clock;
  const GObjectPtr<ESource> source = eds_->source(calendar.id);
  ECalClient* client = source ? eds_->calendar(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS) : nullptr;
  // A calendar that is gone or cannot be opened gives an empty snapshot, which is not kept, so the
  // next call tries again.
  if (client == nullptr) return read;
  const std::string owner = calendar.source ? calendar.source->ownerAddress : std::string();
  for (eds::UidComponents& each : eds::componentsByUid(client)) {
    auto item = eds::itemOf(each, ical::ItemContext{each.uid, calendar.id, owner});
    if (!item) continue;
    // The index is the size before the push, so it stays right when items are skipped: if the
    // second of three gives no item, the third is stored at 1.
    read->byUid.emplace(each.uid, read->items.size());
    read->items.push_back(std::move(item));
  }
  const std::lock_guard hold(itemsLock_);
  items_[calendar.id] = read;
  return read;
}

void EdsEventStore::reset() {
  const std::lock_guard hold(itemsLock_);
  items_.clear();
}

std::uint64_t EdsEventStore::generation() { return eds_->changes(); }

ECalClient* EdsEventStore::writableClient(const std::string& calendarId, EntityType entity, Calendar* found) {
  const char* missing = entity == EntityType::event ? "The calendar no longer exists" : "The list no longer exists";
  const GObjectPtr<ESource> source = calendarSource(*eds_, calendarId, entity, missing);
  const Calendar calendar = eds::calendarOf(*eds_, source.get(), entity);
  if (!calendar.writable) {
    throw StoreRefusal(entity == EntityType::event ? "The calendar is read-only" : "The list is read-only");
  }
  ECalClient* client = eds_->calendar(source.get(), eds::clientTypeOf(entity));
  if (client == nullptr) throw StoreRefusal("The calendar cannot be opened");
  // Written only once every check has passed, so a refusal leaves the caller's calendar untouched.
  if (found != nullptr) *found = calendar;
  return client;
}

}  // namespace mirl
