/*
 * Turns the data server's objects into items ready for expansion, and writes changed items back.
 * For reading, the components of one UID are gathered into a UidComponents, which `itemOf` wraps
 * in a calendar root, rids of exclusions that would hide detached occurrences, and digests. For
 * writing, `editable` gives a private copy to change, and `replaceItems` sends any number of such
 * roots in one call. Native components are cloned on the way in and on the way out, so neither
 * side depends on the other's lifetime.
 */
#include "platform/linux/desktop_stores/eds_items.h"

#include <cstdlib>
#include <map>
#include <set>

#include "platform/event_store.h"
#include "platform/linux/desktop_stores/eds_connection.h"

namespace mirl::eds {
namespace {

constexpr const char* productId = "-//Mirl//Mirl Helper//EN";

// The pointer is borrowed from the wrapper and is valid only while the wrapper lives.
icalcomponent* nativeOf(ICalComponent* component) {
  return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(component)));
}

bool isOverride(icalcomponent* c) { return icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr; }

void addInOrder(UidComponents& read, icalcomponent* native) {
  ical::ComponentPtr copy(icalcomponent_new_clone(native));
  if (isOverride(copy.get())) {
    read.components.push_back(std::move(copy));
  } else {
    // The component without RECURRENCE-ID goes to the front whatever order the server used:
    // override, master, override becomes master, override, override.
    read.components.insert(read.components.begin(), std::move(copy));
  }
}

ical::ComponentPtr emptyCalendar() {
  ical::ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(root.get(), icalproperty_new_prodid(productId));
  return root;
}

std::string textOf(icalcomponent* c) {
  // The `_r` form returns a buffer the caller owns, hence the free below.
  char* text = icalcomponent_as_ical_string_r(c);
  std::string out = text != nullptr ? text : "";
  free(text);  // NOLINT: libical allocates with malloc
  return out;
}

// The wall-clock fields of a time, whatever zone it names: the data server writes the EXDATE it
// adds for a detached occurrence in the occurrence's local time without its zone.
bool sameWallClock(icaltimetype a, icaltimetype b) {
  // `is_date` must agree too, so an all-day exclusion does not match an occurrence at midnight. An
  // exclusion at 09:00 without a zone does match a RECURRENCE-ID at 09:00 the same day in a named
  // zone.
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.is_date == b.is_date;
}

// The data server shows a detached occurrence whatever the series' exclusions say, and adds an
// exclusion of its own for each one it receives. Here an exclusion hides an occurrence, and so
// the one at a detached occurrence's RECURRENCE-ID goes before the item is read.
void dropExclusionsOfOverrides(icalcomponent* root) {
  icalcomponent* master = nullptr;
  std::vector<icaltimetype> detached;
  for (icalcomponent* c : ical::children(root, ICAL_VEVENT_COMPONENT)) {
    if (isOverride(c)) {
      detached.push_back(icalcomponent_get_recurrenceid(c));
    } else if (master == nullptr) {
      master = c;
    }
  }
  if (master == nullptr || detached.empty()) return;
  // Matches are gathered first so that the master's properties do not change while they are
  // walked. With exclusions on the 5th and 6th and a detached occurrence for the 5th, only the
  // first is gathered.
  std::vector<icalproperty*> gone;
  for (icalproperty* p : ical::properties(master, ICAL_EXDATE_PROPERTY)) {
    const icaltimetype excluded = icalproperty_get_exdate(p);
    for (const icaltimetype& at : detached) {
      if (sameWallClock(excluded, at)) {
        gone.push_back(p);
        // Stopping at the first match lists a property once; listed twice, it would be freed twice
        // below.
        break;
      }
    }
  }
  for (icalproperty* p : gone) {
    // Removing only detaches the property from the component, so it has to be freed separately.
    icalcomponent_remove_property(master, p);
    icalproperty_free(p);
  }
}

}  // namespace

std::vector<UidComponents> componentsByUid(ECalClient* client) {
  GSList* objects = nullptr;
  GError* error = nullptr;
  // The query `#t` matches every object of the calendar.
  if (!e_cal_client_get_object_list_sync(client, "#t", &objects, nullptr, &error)) {
    throw StoreRefusal("The calendar could not be read: " + messageOf(error));
  }
  std::vector<UidComponents> out;
  std::map<std::string, std::size_t> at;
  for (GSList* each = objects; each != nullptr; each = each->next) {
    icalcomponent* native = nativeOf(static_cast<ICalComponent*>(each->data));
    const char* uid = icalcomponent_get_uid(native);
    const std::string key = uid != nullptr ? uid : "";
    // `at` maps a UID to its place in `out`, an index because growing the vector moves its
    // elements. Objects A, B, A give two groups, A with two components and B with one.
    auto [found, fresh] = at.try_emplace(key, out.size());
    if (fresh) out.push_back(UidComponents{key, {}});
    addInOrder(out[found->second], native);
  }
  g_slist_free_full(objects, g_object_unref);
  return out;
}

// Unlike `componentsByUid`, a failed read is not thrown: the group comes back without components,
// so callers must check for that.
UidComponents componentsOf(ECalClient* client, const std::string& uid) {
  UidComponents read{uid, {}};
  GSList* objects = nullptr;
  GError* error = nullptr;
  if (!e_cal_client_get_objects_for_uid_sync(client, uid.c_str(), &objects, nullptr, &error)) {
    g_clear_error(&error);
    return read;
  }
  for (GSList* each = objects; each != nullptr; each = each->next) {
    // This call lists ECalComponent objects, which have to be unwrapped once more than those of
    // the whole-calendar read.
    addInOrder(read, nativeOf(e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(each->data))));
  }
  g_slist_free_full(objects, g_object_unref);
  return read;
}

ical::ComponentPtr calendarOf(UidComponents& read) {
  ical::ComponentPtr root = emptyCalendar();
  // Ownership passes to the root, so a group can be turned into a calendar only once.
  for (ical::ComponentPtr& c : read.components) icalcomponent_add_component(root.get(), c.release());
  read.components.clear();
  return root;
}

// Uses up the components of `read` but leaves its UID. The result is null when there is no VEVENT,
// as for a task, or when the digest finds neither a base nor single occurrences.
std::shared_ptr<const StoredItem> itemOf(UidComponents& read, ical::ItemContext context) {
  auto item = std::make_shared<StoredItem>();
  item->file = event_items::ItemFile{{}, calendarOf(read), std::move(context), std::nullopt};
  dropExclusionsOfOverrides(item->file.root.get());
  if (ical::children(item->file.root.get(), ICAL_VEVENT_COMPONENT).empty()) return nullptr;
  item->digest = event_items::digest(item->file);
  if (!item->digest.base && item->digest.singles.empty()) return nullptr;
  return item;
}

event_items::ItemFile editable(const StoredItem& item) {
  // Going through text makes a deep copy, so the shared item stays as it was read. An item with
  // only detached occurrences has no master and is refused.
  auto copy = event_items::parseItem(textOf(item.file.root.get()), {}, item.file.context);
  if (!copy || copy->master() == nullptr) throw StoreRefusal("The event can no longer be read");
  return std::move(*copy);
}

void replaceItems(ECalClient* client, const std::vector<icalcomponent*>& roots, const std::string& what) {
  ical::ComponentPtr payload = emptyCalendar();
  icalcomponent_add_property(payload.get(), icalproperty_new_method(ICAL_METHOD_PUBLISH));
  std::set<std::string> zones;
  for (icalcomponent* root : roots) {
    for (icalcomponent* zone : ical::children(root, ICAL_VTIMEZONE_COMPONENT)) {
      icalproperty* id = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
      // Each TZID is sent once, with the first definition met: two events in the same zone share
      // one VTIMEZONE. A zone without a TZID is left out.
      if (id == nullptr || !zones.insert(icalproperty_get_tzid(id)).second) continue;
      icalcomponent_add_component(payload.get(), icalcomponent_new_clone(zone));
    }
  }
  // Each item's own component first: the data server replaces an item whole when it receives
  // the component without RECURRENCE-ID, and then takes the detached occurrences that follow.
  for (bool overrides : {false, true}) {
    for (icalcomponent* root : roots) {
      for (icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VTODO_COMPONENT}) {
        for (icalcomponent* c : ical::children(root, kind)) {
          // For root A with one override and root B without, the payload holds A, B, then A's
          // override. Cloning leaves the roots with the caller.
          if (isOverride(c) == overrides) icalcomponent_add_component(payload.get(), icalcomponent_new_clone(c));
        }
      }
    }
  }
  GObjectPtr<ICalComponent> sent(i_cal_component_new_from_string(textOf(payload.get()).c_str()));
  if (!sent) throw StoreRefusal(what + " could not be written: it is not iCalendar");
  GError* error = nullptr;
  if (!e_cal_client_receive_objects_sync(client, sent.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, &error)) {
    throw StoreRefusal(what + " could not be written: " + messageOf(error));
  }
}

void removeItem(ECalClient* client, const std::string& uid, const std::string& what) {
  GError* error = nullptr;
  // With no recurrence id and the ALL mode, the whole series goes, detached occurrences included.
  if (!e_cal_client_remove_object_sync(client, uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE,
                                       nullptr, &error)) {
    throw StoreRefusal(what + " could not be removed: " + messageOf(error));
  }
}

}  // namespace mirl::eds
