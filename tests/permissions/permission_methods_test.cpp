// permissions.status and permissions.request end to end, over the privacy file of a data root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "helper_process.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::HelperProcess;
using test::TempDir;

// Runs the helper as a process of its own, with its data home pointed at a temporary folder, and
// judges it by its replies, its standard error and what is left in the privacy file. Most tests
// start a new helper for each call, so a decision made in one call reaches the next only if it was
// stored outside the process. Tests that read standard error keep one helper in hand: they send
// the request, read the reply, close the input and wait for the exit before looking at the log.
const std::string settings = "x-apple.systempreferences:com.apple.preference.security?";

struct Helper : ::testing::Test {
  TempDir home;
  // Built from home, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path privacyFile = home.path() / "mirl" / "privacy.json";

  // Replaces the whole file. The folder is created first because an output stream does not create
  // missing folders, and the unnamed stream closes at the end of its statement, so the content is
  // on file before a helper starts.
  void writePrivacy(const json& content) {
    std::filesystem::create_directories(privacyFile.parent_path());
    std::ofstream(privacyFile) << content.dump();
  }
  std::map<std::string, std::string> env() const { return {{"XDG_DATA_HOME", home.path().string()}}; }

  // One request in a fresh helper; the reply.
  json call(const std::string& method, const json& params = json::object()) {
    // A single request with a fixed id, so there is one reply to expect; at(0) throws when none
    // came instead of reading past the end.
    const auto replies = test::exchange({json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env());
    return replies.at(0);
  }
};

// No privacy file exists for the first call. The kinds that are asked for read as not_determined,
// while accessibility and screen, being plain trust, read as denied.
TEST_F(Helper, FreshRootReportsNothingAskedAndNoTrust) {
  EXPECT_EQ(call("permissions.status")["result"],
            (json{{"calendar", "not_determined"}, {"reminders", "not_determined"},
                  {"contacts", "not_determined"}, {"location", "not_determined"},
                  {"accessibility", "denied"}, {"screen", "denied"}}));
  // Location has no state of its own here, and the switched-off services still decide its word.
  writePrivacy({{"location_services", false}, {"screen", {{"state", "authorized"}}}});
  const json result = call("permissions.status")["result"];
  EXPECT_EQ(result["location"], "services_off");
  EXPECT_EQ(result["screen"], "granted");
}

// One request and what must follow from it. An empty privacy object means that no file is written,
// and kind is sent exactly as given, spaces included.
struct RequestCase {
  json privacy;
  std::string kind;
  std::string status;  // the reply's status
  std::string after;   // permissions.status for that kind afterwards
  std::string anchor;
};

// The request and the status query after it run in two processes, so the last status shows what
// was kept. With no answer configured, calendar is granted. A stored denied state stays denied
// even with the answer "allow", because an answer applies only while nothing is decided. A
// write_only answer under system version 13.6 reads as not_determined.
TEST_F(Helper, RequestsApplyTheAnswerOnceAndReportTheStateRead) {
  const std::vector<RequestCase> cases = {
      {json::object(), "calendar", "granted", "granted", "Privacy_Calendars"},
      {{{"calendar", {{"answer", "deny"}}}}, "calendar", "denied", "denied", "Privacy_Calendars"},
      {{{"calendar", {{"answer", "write_only"}}}}, "calendar", "write_only", "write_only", "Privacy_Calendars"},
      {{{"system_version", "13.6"}, {"reminders", {{"answer", "write_only"}}}}, "reminders",
       "not_determined", "not_determined", "Privacy_Reminders"},
      {{{"reminders", {{"state", "denied"}, {"answer", "allow"}}}}, "reminders", "denied", "denied",
       "Privacy_Reminders"},
      {{{"calendar", {{"answer", "never"}}}}, "calendar", "not_determined", "not_determined", "Privacy_Calendars"},
      {{{"contacts", {{"answer", "deny"}}}}, "  contacts ", "denied", "denied", "Privacy_Contacts"},
      {{{"location", {{"state", "denied"}}}}, "location", "denied", "denied", "Privacy_LocationServices"},
      {{{"location", {{"answer", "allow"}}}}, "location", "granted", "granted", "Privacy_LocationServices"},
      // The accessibility prompt leads to System Settings: the reply is the trust at that moment.
      {json::object(), "accessibility", "denied", "granted", "Privacy_Accessibility"},
      {{{"screen", {{"answer", "allow"}}}}, "screen", "granted", "granted", "Privacy_ScreenCapture"},
      {{{"screen", {{"answer", "deny"}}}}, "screen", "denied", "denied", "Privacy_ScreenCapture"},
  };
  for (const RequestCase& c : cases) {
    // A state stored by the previous row would count as already decided and keep this row's answer
    // from being applied. Removing a file that is not there is no error.
    std::filesystem::remove(privacyFile);
    if (!c.privacy.empty()) writePrivacy(c.privacy);
    const json reply = call("permissions.request", {{"kind", c.kind}});
    EXPECT_EQ(reply["result"], (json{{"status", c.status}, {"settingsUrl", settings + c.anchor}}))
        << c.privacy << " " << c.kind;
    std::string trimmedKind = c.kind;
    // Status replies are keyed by the bare kind, so "  contacts " has to become "contacts" before
    // the lookup.
    std::erase(trimmedKind, ' ');
    EXPECT_EQ(call("permissions.status")["result"][trimmedKind], c.after) << c.privacy << " " << c.kind;
  }
}

// A state word the helper does not know is read per kind: unknown for calendar, granted for
// contacts, denied for accessibility. Under system version 13.5 the same calendar word reads as
// not_determined.
TEST_F(Helper, UnknownStatesAndAnUnreadableFile) {
  writePrivacy({{"calendar", {{"state", "limited"}}}, {"contacts", {{"state", "limited"}}},
                {"accessibility", {{"state", "limited"}}}});
  json result = call("permissions.status")["result"];
  EXPECT_EQ(result["calendar"], "unknown");
  EXPECT_EQ(result["contacts"], "granted");
  EXPECT_EQ(result["accessibility"], "denied");
  writePrivacy({{"system_version", "13.5"}, {"calendar", {{"state", "limited"}}}});
  EXPECT_EQ(call("permissions.status")["result"]["calendar"], "not_determined");

  // A file that is not JSON reads as nothing asked, and asking does not overwrite it.
  std::ofstream(privacyFile) << "{ not json";
  EXPECT_EQ(call("permissions.status")["result"]["calendar"], "not_determined");
  HelperProcess helper(env());
  helper.request(1, "permissions.request", {{"kind", "calendar"}});
  const auto reply = helper.readReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"]["status"], "not_determined");
  // The end of input lets the helper finish. Its exit code and complete standard error are looked
  // at only after that.
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_NE(helper.standardError().find("permission request failed: "), std::string::npos);
  std::ifstream in(privacyFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ not json");

  // A FIFO in its place would block every request that opens it.
  std::filesystem::remove(privacyFile);
  // Opening a FIFO to read normally blocks until a writer appears, so getting a reply at all is
  // half of this check. The assertion matters: had mkfifo failed, the missing file would give the
  // same not_determined and prove nothing.
  ASSERT_EQ(::mkfifo(privacyFile.c_str(), 0600), 0);
  EXPECT_EQ(call("permissions.status")["result"]["calendar"], "not_determined");
}

// Surrounding spaces are dropped before matching, and the error quotes the trimmed kind, but
// letter case counts: "Contacts" is refused.
TEST_F(Helper, KindIsTrimmedButMatchedExactly) {
  json reply = call("permissions.request", {{"kind", "Contacts"}});
  EXPECT_EQ(reply["error"], (json{{"code", "invalid_args"}, {"message", "unknown permission kind Contacts"}}));
  reply = call("permissions.request", {{"kind", "  photos "}});
  EXPECT_EQ(reply["error"]["message"], "unknown permission kind photos");
  // A missing kind, a blank one and a number are all refused with the same message.
  for (const json& params : {json::object(), json{{"kind", "   "}}, json{{"kind", 3}}}) {
    reply = call("permissions.request", params);
    EXPECT_EQ(reply["error"], (json{{"code", "invalid_args"}, {"message", "kind is required"}})) << params;
  }
}

// A failed request is not an error to the caller: the reply is ok and carries the state as read,
// and the reason goes to standard error. That output is compared whole, so any additional log line
// breaks this test.
TEST_F(Helper, AFailedCalendarRequestIsLoggedAndStillAnswers) {
  writePrivacy({{"calendar", {{"error", "The operation couldn't be completed. (EKErrorDomain error 1.)"}}}});
  HelperProcess helper(env());
  helper.request(1, "permissions.request", {{"kind", "calendar"}});
  const auto reply = helper.readReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_EQ((*reply)["result"]["status"], "not_determined");
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.standardError(),
            "permission request failed: The operation couldn't be completed. (EKErrorDomain error 1.)\n");
}

TEST_F(Helper, DeniedLocationAnswersAtOnceWhileOtherRequestsGoOn) {
  writePrivacy({{"location", {{"state", "denied"}}}});
  // A steady clock is unaffected by changes of the system time. The span includes starting the
  // helper, hence the generous bound.
  const auto started = std::chrono::steady_clock::now();
  const json reply = call("permissions.request", {{"kind", "location"}});
  EXPECT_EQ(reply["result"]["status"], "denied");
  // Far below the 60-second limit a pending prompt would wait for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(Helper, EveryEditOfThePrivacyFileIsSeenByTheNextRequest) {
  // One running helper; between its requests another program edits the file: in place with the
  // length unchanged (within one clock tick of the last read, so the stamp may not move),
  // replaced by a rename, and removed.
  const auto inPlace = [&](const char* state) {
    // Opening for both reading and writing keeps the old content and overwrites it from the start.
    // This leaves valid JSON only when the new state is as long as the old one; a shorter word
    // would leave the old tail behind.
    std::fstream file(privacyFile, std::ios::in | std::ios::out);
    file << json{{"calendar", {{"state", state}}}}.dump();
  };
  const auto byRename = [&](const char* state) {
    const auto fresh = privacyFile.parent_path() / "privacy.json.new";
    // The unnamed stream is closed at the end of this statement, so the rename below puts a
    // complete file in place.
    std::ofstream(fresh) << json{{"calendar", {{"state", state}}}}.dump();
    std::filesystem::rename(fresh, privacyFile);
  };
  // The rows build on each other and must run in order: the in-place edits need a file holding a
  // ten-letter state. Each expected word differs from the one before it, so an answer from an
  // outdated read cannot pass.
  const std::vector<std::pair<std::function<void()>, std::string>> edits = {
      {[&] { inPlace("write_only"); }, "write_only"},  // "authorized" and "write_only" have
      {[&] { inPlace("authorized"); }, "granted"},     // the same length
      {[&] { inPlace("write_only"); }, "write_only"},
      {[&] { byRename("denied"); }, "denied"},
      {[&] { byRename("authorized"); }, "granted"},
      {[&] { std::filesystem::remove(privacyFile); }, "not_determined"},
      {[&] { byRename("authorized"); }, "granted"},
  };
  writePrivacy({{"calendar", {{"state", "authorized"}}}});
  HelperProcess helper(env());
  long long id = 0;
  for (const auto& [edit, expected] : edits) {
    edit();
    helper.request(++id, "permissions.status");
    const auto status = helper.readReply();
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["result"]["calendar"], expected) << "after edit " << id / 2;
    // The guards read the same file.
    helper.request(++id, "calendar.calendars.list");
    const auto guarded = helper.readReply();
    ASSERT_TRUE(guarded);
    // Listing calendars needs full access: write_only, denied and not_determined are all refused.
    EXPECT_EQ((*guarded)["ok"], expected == "granted") << "after edit " << id / 2;
  }
}

}  // namespace
}  // namespace mirl
