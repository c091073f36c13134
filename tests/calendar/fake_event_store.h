// An in-memory calendar store for the container logic's tests, with refusals on demand. It keeps
// no items: every event or reminder change is declined whole.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_store.h"

namespace mirl::test {

class FakeEventStore : public EventStore {
 public:
  std::vector<Source> sourceList;
  std::vector<Calendar> calendarList;  // store order
  std::optional<std::string> defaultEvents;
  std::optional<std::string> defaultReminders;
  std::optional<std::string> refusal;  // when set, every change is refused with this reason
  int resets = 0;
  int changes = 0;

  Source& addSource(const std::string& id, const std::string& title,
                    SourceType type = SourceType::local) {
    Source s;
    s.id = id;
    s.title = title;
    s.type = type;
    sourceList.push_back(s);
    return sourceList.back();
  }

  Calendar& addCalendar(const std::string& id, const std::string& title, const std::string& sourceId,
                        EntityType entity = EntityType::event) {
    Calendar c;
    c.id = id;
    c.title = title;
    c.entity = entity;
    for (const Source& s : sourceList) {
      if (s.id == sourceId) c.source = s;
    }
    calendarList.push_back(c);
    return calendarList.back();
  }

  std::vector<Source> sources() override { return sourceList; }

  std::vector<Calendar> calendars(EntityType entity) override {
    std::vector<Calendar> found;
    for (const Calendar& c : calendarList) {
      if (c.entity == entity) found.push_back(c);
    }
    return found;
  }

  std::optional<Calendar> defaultCalendar(EntityType entity) override {
    const auto& id = entity == EntityType::event ? defaultEvents : defaultReminders;
    for (const Calendar& c : calendarList) {
      if (id && c.id == *id && c.entity == entity) return c;
    }
    return std::nullopt;
  }

  Calendar createCalendar(const CalendarDraft& draft) override {
    if (refusal) throw StoreRefusal(*refusal);
    const bool known = std::any_of(sourceList.begin(), sourceList.end(),
                                   [&draft](const Source& s) { return s.id == draft.sourceId; });
    if (!known) throw StoreRefusal("The account no longer exists");
    ++changes;
    Calendar& made = addCalendar("NEW-" + std::to_string(++made_), draft.title,
                                 draft.sourceId, draft.entity);
    made.color = draft.color;
    return made;
  }

  Calendar updateCalendar(const std::string& id, const CalendarChange& change) override {
    if (refusal) throw StoreRefusal(*refusal);
    Calendar& c = find(id);
    ++changes;
    if (change.title) c.title = *change.title;
    if (change.color) c.color = change.color;
    return c;
  }

  void removeCalendar(const std::string& id) override {
    if (refusal) throw StoreRefusal(*refusal);
    find(id);
    ++changes;
    std::erase_if(calendarList, [&id](const Calendar& c) { return c.id == id; });
  }

  // Items are not modelled here; the event tests run over the vdir store.
  std::vector<Event> events(Instant, Instant, const std::optional<std::vector<std::string>>&,
                            std::size_t) override {
    return {};
  }
  std::optional<Event> eventWithItemId(const std::string&) override { return std::nullopt; }
  std::optional<Event> eventWithEventId(const std::string&) override { return std::nullopt; }
  Event saveEvent(const Event&, Span) override { throw StoreRefusal("no items in this store"); }
  void removeEvent(const Event&, Span) override { throw StoreRefusal("no items in this store"); }

  void reset() override { ++resets; }

 private:
  int made_ = 0;  // ids stay unique after removals

  Calendar& find(const std::string& id) {
    for (Calendar& c : calendarList) {
      if (c.id == id) return c;
    }
    throw StoreRefusal("no such calendar");
  }
};

}  // namespace mirl::test
