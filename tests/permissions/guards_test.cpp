// Status words and the guards' refusals, over a privacy service the test sets.
#include <gtest/gtest.h>

#include "bridge/helper_error.h"
#include "fake_privacy.h"
#include "permissions/guards.h"
#include "permissions/status_words.h"

namespace mirl {
namespace {

using A = AuthorizationState;
using test::FakePrivacy;

// Checks the status words and the ensure guards against an in-memory privacy service. The two
// table-driven tests build a new service for each row, so nothing carries over between rows, while
// the test of the other status words walks one service through changes and depends on their order.
// The guard test runs a row's setup and then its check, and expects either a quiet return or a
// HelperError whose code, message and details match the row. The prefix here is joined with a
// row's anchor to give the expected settings link.
const std::string settings = "x-apple.systempreferences:com.apple.preference.security?";

struct EventCase {
  A state;
  int version;
  const char* word;
};

// Only writeOnly and unrecognized depend on the major version: at 13 both read as not_determined,
// at 14 writeOnly reads as write_only, and at 15 unrecognized reads as unknown. The other four
// states give the same word on both sides.
TEST(EventStatus, MapsEveryStateOnBothSidesOfVersion14) {
  const EventCase cases[] = {
      {A::notDetermined, 14, "not_determined"}, {A::restricted, 14, "restricted"},
      {A::denied, 14, "denied"},                {A::authorized, 14, "granted"},
      {A::writeOnly, 14, "write_only"},         {A::unrecognized, 15, "unknown"},
      {A::notDetermined, 13, "not_determined"}, {A::restricted, 13, "restricted"},
      {A::denied, 13, "denied"},                {A::authorized, 13, "granted"},
      {A::writeOnly, 13, "not_determined"},     {A::unrecognized, 13, "not_determined"},
  };
  for (const EventCase& c : cases) {
    FakePrivacy privacy;
    privacy.version = c.version;
    privacy.set(PrivacyKind::reminders, c.state);
    EXPECT_EQ(eventStatus(privacy, EntityType::reminder), c.word) << c.word << " " << c.version;
    // The calendar kind was never set, so it must stay undecided whatever reminders hold; a mix-up
    // of the two kinds would show here.
    EXPECT_EQ(eventStatus(privacy, EntityType::event), "not_determined");
  }
}

TEST(OtherStatus, ContactsLocationAndTrust) {
  FakePrivacy privacy;
  EXPECT_EQ(contactsStatus(privacy), "not_determined");
  EXPECT_EQ(locationStatus(privacy), "not_determined");
  // Trust has no undecided word: a screen kind that was never set is notDetermined in the fake,
  // yet reads as denied.
  EXPECT_EQ(trustStatus(privacy, PrivacyKind::screen), "denied");
  privacy.set(PrivacyKind::contacts, A::unrecognized);  // a granted-like state of a newer system
  privacy.set(PrivacyKind::location, A::unrecognized);
  privacy.set(PrivacyKind::screen, A::authorized);
  EXPECT_EQ(contactsStatus(privacy), "granted");
  EXPECT_EQ(locationStatus(privacy), "granted");
  EXPECT_EQ(trustStatus(privacy, PrivacyKind::screen), "granted");
  privacy.set(PrivacyKind::contacts, A::restricted);
  EXPECT_EQ(contactsStatus(privacy), "restricted");
  // Location still holds the state that read as granted above, so this shows that the services
  // switch outranks the permission itself.
  privacy.servicesOn = false;
  EXPECT_EQ(locationStatus(privacy), "services_off");
}

// One guard scenario: setUp changes the service before check runs. The message and anchor are
// compared only when check throws, so passing rows leave both empty.
struct GuardCase {
  std::function<void(FakePrivacy&)> setUp;
  std::function<void(FakePrivacy&)> check;
  std::string message;  // empty: passes
  std::string anchor;
};

TEST(Guards, MessagesAndSettingsLinks) {
  const auto events = [](FakePrivacy& p) { ensureEvents(p, EntityType::event); };
  const auto reminders = [](FakePrivacy& p) { ensureEvents(p, EntityType::reminder); };
  const auto contacts = [](FakePrivacy& p) { ensureContacts(p); };
  const auto location = [](FakePrivacy& p) { ensureLocation(p); };
  const auto state = [](PrivacyKind kind, A value) {
    // Captures by copy because the returned function runs after this call has ended; references to
    // kind and value would dangle by then.
    return [=](FakePrivacy& p) { p.set(kind, value); };
  };
  // Rows worth keeping: access to Calendar does not carry over to Reminders, writeOnly on version
  // 13 gets the "not yet asked" text instead of the Full Access one, an unrecognized state is
  // refused for events but accepted for contacts, and switched-off Location Services refuse even
  // an authorized location.
  const std::vector<GuardCase> cases = {
      {state(PrivacyKind::calendar, A::writeOnly), events,
       "macOS only gave Mirl write-only access to Calendar. Open System Settings → Privacy & Security → Calendars → Mirl and choose Full Access.",
       "Privacy_Calendars"},
      {state(PrivacyKind::calendar, A::denied), events,
       "macOS has not allowed Mirl to access Calendar: System Settings → Privacy & Security → Calendars → turn on Mirl.",
       "Privacy_Calendars"},
      {state(PrivacyKind::calendar, A::unrecognized), events,
       "macOS has not allowed Mirl to access Calendar: System Settings → Privacy & Security → Calendars → turn on Mirl.",
       "Privacy_Calendars"},
      {state(PrivacyKind::calendar, A::authorized), events, "", ""},
      {state(PrivacyKind::calendar, A::authorized), reminders,
       "Mirl has not been allowed to access Reminders on this Mac yet. Connect \"提醒事项\" in Mirl → Settings → Devices on this computer (macOS will ask once).",
       "Privacy_Reminders"},
      {state(PrivacyKind::reminders, A::restricted), reminders,
       "macOS has not allowed Mirl to access Reminders: System Settings → Privacy & Security → Reminders → turn on Mirl.",
       "Privacy_Reminders"},
      {[](FakePrivacy& p) { p.version = 13; p.set(PrivacyKind::calendar, A::writeOnly); }, events,
       "Mirl has not been allowed to access Calendar on this Mac yet. Connect \"日历\" in Mirl → Settings → Devices on this computer (macOS will ask once).",
       "Privacy_Calendars"},
      {[](FakePrivacy&) {}, contacts,
       "Mirl has not been allowed to access Contacts on this Mac yet. Connect \"通讯录\" in Mirl → Settings → Devices on this computer (macOS will ask once).",
       "Privacy_Contacts"},
      {state(PrivacyKind::contacts, A::denied), contacts,
       "macOS has not allowed Mirl to access Contacts: System Settings → Privacy & Security → Contacts → turn on Mirl.",
       "Privacy_Contacts"},
      {state(PrivacyKind::contacts, A::unrecognized), contacts, "", ""},
      {[](FakePrivacy& p) { p.set(PrivacyKind::location, A::authorized); p.servicesOn = false; }, location,
       "Location Services are turned off on this Mac: System Settings → Privacy & Security → Location Services → turn the switch on and allow Mirl.",
       "Privacy_LocationServices"},
      {[](FakePrivacy&) {}, location,
       "Mirl has not been allowed to use this Mac's location yet. Connect \"位置\" in Mirl → Settings → Devices on this computer.",
       "Privacy_LocationServices"},
      {state(PrivacyKind::location, A::restricted), location,
       "macOS has not allowed Mirl to use this Mac's location: System Settings → Privacy & Security → Location Services → turn on Mirl.",
       "Privacy_LocationServices"},
      {state(PrivacyKind::location, A::authorized), location, "", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    FakePrivacy privacy;
    cases[i].setUp(privacy);
    try {
      cases[i].check(privacy);
      // A guard that returns is right only for a row without a message. The opposite mistake, a
      // refusal in a row that should pass, fails below, where the thrown text is compared with the
      // empty message.
      EXPECT_TRUE(cases[i].message.empty()) << "case " << i << " passed the guard";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.code, code::osPermission) << i;
      EXPECT_EQ(e.message, cases[i].message) << i;
      // Compares the whole object, so details may hold the link and nothing else. The extra
      // parentheses keep the macro from splitting its arguments at the commas inside the braces.
      EXPECT_EQ(e.details, (Json{{"settingsUrl", settings + cases[i].anchor}})) << i;
    }
  }
}

}  // namespace
}  // namespace mirl
