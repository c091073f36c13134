// The words for account and calendar types, as replies and the store's own files spell them.
#pragma once

#include "platform/event_store.h"

namespace mirl {

inline const char* sourceTypeWord(SourceType type) {
  switch (type) {
    case SourceType::local: return "local";
    case SourceType::exchange: return "exchange";
    case SourceType::caldav: return "caldav";
    case SourceType::mobileme: return "mobileme";
    case SourceType::subscribed: return "subscribed";
    case SourceType::birthdays: return "birthdays";
    case SourceType::unknown: break;
  }
  return "unknown";
}

inline const char* calendarTypeWord(CalendarType type) {
  switch (type) {
    case CalendarType::local: return "local";
    case CalendarType::caldav: return "caldav";
    case CalendarType::exchange: return "exchange";
    case CalendarType::subscription: return "subscription";
    case CalendarType::birthday: return "birthday";
    case CalendarType::unknown: break;
  }
  return "unknown";
}

}  // namespace mirl
