// What the permission methods and guards rely on of any privacy service, run against each one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fake_privacy.h"
#include "helper_process.h"
#include "permission_store_rig.h"
#include "platform/linux/privacy/permission_store_privacy.h"
#include "platform/linux/privacy/privacy_file.h"
#include "platform/privacy_state.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

// Puts one set of expectations to three implementations of the privacy interface, so code written
// against that interface can rely on the same behaviour from each. A backend is a pair of
// functions, one building the service and one planting an earlier decision through that service's
// own storage. The fixture calls the first while it is constructed; tests call the second, then
// compare what the service reports. No test waits between planting a decision and reading it, so a
// change must show on the very next call. A separate test at the end drives the file-backed
// service alone through successive changes of its file.
constexpr PrivacyKind kAllKinds[] = {PrivacyKind::calendar, PrivacyKind::reminders, PrivacyKind::contacts,
                                     PrivacyKind::location, PrivacyKind::accessibility, PrivacyKind::screen};

// Each backend starts as a machine where nothing was asked yet and the person allows what
// they are asked; `decide` records an earlier decision for one group.
struct PrivacyBackend {
  std::string name;
  std::function<std::shared_ptr<PrivacyState>(const std::filesystem::path& folder,
                                              const std::shared_ptr<MainQueue>& queue)>
      make;
  // `privacy` must come from the same backend's `make`, because two of the implementations
  // downcast it without a check.
  std::function<void(PrivacyState& privacy, const std::filesystem::path& folder, PrivacyKind kind,
                     const std::string& word)>
      decide;
};
// Test names show the backend by its name.
void PrintTo(const PrivacyBackend& backend, std::ostream* out) { *out << backend.name; }

const PrivacyBackend fileBackend{
    "File",
    [](const std::filesystem::path& folder, const std::shared_ptr<MainQueue>& queue) -> std::shared_ptr<PrivacyState> {
      return std::make_shared<PrivacyFile>(folder / "privacy.json", queue);
    },
    [](PrivacyState&, const std::filesystem::path& folder, PrivacyKind kind, const std::string& word) {
      // Kinds other than calendar and contacts fall through to "location", so planting a decision
      // for reminders would land in the wrong group. The same mapping is used for the permission
      // store below.
      const char* key = kind == PrivacyKind::calendar ? "calendar" : kind == PrivacyKind::contacts ? "contacts" : "location";
      // The document written holds this one group, so planting a second group drops the first.
      test::writeText(folder / "privacy.json", nlohmann::json{{key, {{"state", word}}}}.dump());
    }};

const PrivacyBackend fakeBackend{
    "Fake",
    [](const std::filesystem::path&, const std::shared_ptr<MainQueue>&) -> std::shared_ptr<PrivacyState> {
      return std::make_shared<test::FakePrivacy>();
    },
    [](PrivacyState& privacy, const std::filesystem::path&, PrivacyKind kind, const std::string& word) {
      // Only "denied" is told apart here; another word, even "restricted", counts as authorized.
      static_cast<test::FakePrivacy&>(privacy).set(
          kind, word == "denied" ? AuthorizationState::denied : AuthorizationState::authorized);
    }};

// The permission store on a bus of its own, the stand-in dialog granting what it is asked.
struct StoreRig {
  test::PermissionStoreRig rig;
};
// The rig sits in a base class listed first because bases are built in order and before members:
// the bus must exist when its address is passed to PermissionStorePrivacy's constructor.
// Destruction runs the other way, so the service goes before its bus.
class StoreOnItsBus : private StoreRig, public PermissionStorePrivacy {
 public:
  explicit StoreOnItsBus(const std::shared_ptr<MainQueue>& queue)
      : PermissionStorePrivacy({rig.bus().address(), ConsentTexts{}, rig.portalSearch()}, queue) {}
  // Written by another program, as a settings panel would.
  void storeFromOutside(PrivacyKind kind, const std::string& word) {
    rig.storeFromOutside(kind == PrivacyKind::calendar ? "calendar" : kind == PrivacyKind::contacts ? "contacts" : "location",
                         word);
  }
};

const PrivacyBackend storeBackend{
    "PermissionStore",
    [](const std::filesystem::path&, const std::shared_ptr<MainQueue>& queue) -> std::shared_ptr<PrivacyState> {
      return std::make_shared<StoreOnItsBus>(queue);
    },
    [](PrivacyState& privacy, const std::filesystem::path&, PrivacyKind kind, const std::string& word) {
      static_cast<StoreOnItsBus&>(privacy).storeFromOutside(kind, word);
    }};

class PrivacyStateContract : public ::testing::TestWithParam<PrivacyBackend> {
 protected:
  test::TempDir dir;
  std::shared_ptr<MainQueue> queue = std::make_shared<MainQueue>();
  // Declared last because its initializer uses `dir` and `queue`, and members are initialized in
  // declaration order.
  std::shared_ptr<PrivacyState> privacy = GetParam().make(dir.path(), queue);

  void decide(PrivacyKind kind, const std::string& word) { GetParam().decide(*privacy, dir.path(), kind, word); }
};

TEST_P(PrivacyStateContract, NothingIsDeterminedBeforeAnythingWasAsked) {
  for (const PrivacyKind kind : kAllKinds) EXPECT_EQ(privacy->state(kind), AuthorizationState::notDetermined);
  EXPECT_TRUE(privacy->locationServicesEnabled());
  EXPECT_GE(privacy->systemMajorVersion(), 10);
  EXPECT_FALSE(privacy->systemVersionText().empty());
  EXPECT_TRUE(privacy->withheldContactKeys().empty());
}

TEST_P(PrivacyStateContract, AnAnsweredRequestDecidesTheState) {
  for (const PrivacyKind kind : {PrivacyKind::calendar, PrivacyKind::reminders, PrivacyKind::contacts}) {
    EXPECT_EQ(privacy->requestAccess(kind), std::nullopt);
    EXPECT_EQ(privacy->state(kind), AuthorizationState::authorized);
  }
  // Three granted groups must not spill over into one that was never asked for.
  EXPECT_EQ(privacy->state(PrivacyKind::location), AuthorizationState::notDetermined);
}

TEST_P(PrivacyStateContract, AskingAgainNeverOverturnsADecision) {
  decide(PrivacyKind::calendar, "denied");
  EXPECT_EQ(privacy->state(PrivacyKind::calendar), AuthorizationState::denied);
  // The person would allow this if asked, so a backend that asked again would turn the state to
  // authorized and fail the next check. The return value is left open.
  privacy->requestAccess(PrivacyKind::calendar);
  EXPECT_EQ(privacy->state(PrivacyKind::calendar), AuthorizationState::denied);
}

TEST_P(PrivacyStateContract, TheLocationPermissionReadsTheLocationState) {
  decide(PrivacyKind::location, "authorized");
  // Made once and kept across the second decision, so a permission that remembered its status at
  // creation would fail the last check.
  const auto permission = privacy->makeLocationPermission([] {});
  EXPECT_EQ(permission->status(), AuthorizationState::authorized);
  EXPECT_EQ(permission->status(), privacy->state(PrivacyKind::location));
  decide(PrivacyKind::location, "denied");
  EXPECT_EQ(permission->status(), AuthorizationState::denied);
}

TEST_P(PrivacyStateContract, StatesAreReadFromAnyThreadWhileARequestDecides) {
  std::atomic<bool> go{true};
  // Readers only count odd values; the verdict is given on the test's thread after they have
  // joined.
  std::atomic<int> strange{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (go) {
        for (const PrivacyKind kind : kAllKinds) {
          const AuthorizationState s = privacy->state(kind);
          // Nothing is denied in this test, so a reader may see a group before or after its grant
          // and nothing else.
          if (s != AuthorizationState::notDetermined && s != AuthorizationState::authorized) ++strange;
        }
      }
    });
  }
  for (const PrivacyKind kind : kAllKinds) privacy->requestAccess(kind);
  go = false;
  // The readers hold references to locals and to the fixture, so they must end before either goes
  // away.
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(strange, 0);
  EXPECT_EQ(privacy->state(PrivacyKind::contacts), AuthorizationState::authorized);
}

TEST_P(PrivacyStateContract, OneReadingAgreesWithTheSingleQuestions) {
  decide(PrivacyKind::calendar, "denied");
  // Leaves three different situations side by side: calendar denied, reminders authorized, the
  // rest undecided. A reading that mixed up groups would therefore show, as would a request that
  // lost the earlier denial.
  privacy->requestAccess(PrivacyKind::reminders);
  const PrivacyReading now = privacy->reading();
  for (const PrivacyKind kind : kAllKinds) EXPECT_EQ(now.state(kind), privacy->state(kind));
  EXPECT_EQ(now.state(PrivacyKind::calendar), AuthorizationState::denied);
  EXPECT_EQ(now.state(PrivacyKind::reminders), AuthorizationState::authorized);
  EXPECT_EQ(now.locationServicesEnabled, privacy->locationServicesEnabled());
  EXPECT_EQ(now.systemMajorVersion, privacy->systemMajorVersion());
}

// The backend's name becomes the end of the test name, as in
// Backends/PrivacyStateContract.AnAnsweredRequestDecidesTheState/File, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Backends, PrivacyStateContract, ::testing::Values(fileBackend, fakeBackend, storeBackend),
                         [](const auto& info) { return info.param.name; });

// With no settling time every read may be served from the kept copy: each change of the file
// must still show, whether it was replaced, rewritten in place, removed or linked from elsewhere.
TEST(PrivacyFileKeptCopy, EveryChangeOfTheFileShows) {
  test::TempDir dir;
  const auto path = dir.path() / "privacy.json";
  PrivacyFile privacy(path, std::make_shared<MainQueue>(), std::chrono::nanoseconds(0));
  // Renaming over `path` swaps in a different file in one step, unlike the rewrite in place
  // further down.
  const auto write = [&](const nlohmann::json& content) {
    test::writeText(dir.path() / "next.json", content.dump());
    std::filesystem::rename(dir.path() / "next.json", path);
  };
  write({{"contacts", {{"state", "denied"}}}});
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::denied);
  // Asked twice so that the second answer can come from the kept copy, which the next write must
  // then displace.
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::denied);
  write({{"contacts", {{"state", "authorized"}}}, {"location_services", false}});
  EXPECT_EQ(privacy.reading().state(PrivacyKind::contacts), AuthorizationState::authorized);
  EXPECT_FALSE(privacy.locationServicesEnabled());
  // Truncates and rewrites the same file. The temporary stream closes at the end of the statement,
  // so the text is on file before the next read.
  std::ofstream(path) << nlohmann::json{{"contacts", {{"state", "restricted"}}}}.dump();
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::restricted);
  std::filesystem::remove(path);
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::notDetermined);
  // The earlier `false` went with the file: with none present, location services count as on.
  EXPECT_TRUE(privacy.locationServicesEnabled());
  // A file linked from elsewhere changes where the folder's watch cannot see it.
  test::TempDir elsewhere;
  const auto target = elsewhere.path() / "consent.json";
  test::writeText(target, nlohmann::json{{"contacts", {{"state", "denied"}}}}.dump());
  std::filesystem::create_symlink(target, path);
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::denied);
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::denied);
  // Only the target changes; the link and its folder stay as they were.
  std::ofstream(target) << nlohmann::json{{"contacts", {{"state", "authorized"}}}}.dump();
  EXPECT_EQ(privacy.state(PrivacyKind::contacts), AuthorizationState::authorized);
}

}  // namespace
}  // namespace mirl
