// Which stores serve: what names one, what the vdir trees hold, and whether the data server can
// be reached on the session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "helper_process.h"
#include "platform/linux/desktop_stores/eds_connection.h"
#include "platform/linux/desktop_stores/store_choice.h"
#include "private_desktop_session.h"

namespace mirl {
namespace {
namespace fs = std::filesystem;

// Sets (or with nullopt unsets) a variable for one test and puts back what it was.
class VariableScope {
 public:
  // The old value is copied into before_ before the change, because the pointer from getenv may no
  // longer be valid once setenv or unsetenv has run.
  VariableScope(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* was = std::getenv(name)) before_ = was;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  // An empty before_ means the variable did not exist, so it is removed again rather than left as
  // an empty string. Scopes end in reverse order of declaration, so nested ones for the same name
  // unwind correctly.
  ~VariableScope() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
  // A copy would put the old value back a second time, possibly after a later scope has set its
  // own.
  VariableScope(const VariableScope&) = delete;
  VariableScope& operator=(const VariableScope&) = delete;

 private:
  // Only the pointer is stored, so the name must outlive the scope; string literals do.
  const char* name_;
  std::optional<std::string> before_;
};

// Parent folders are created as needed, and a file that already exists is replaced.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

struct Case {
  const char* name;
  // With nullopt the variable is unset for the case, so a value in the tester's environment cannot
  // decide it.
  std::optional<std::string> variable;                          // MIRL_DESKTOP_STORES
  std::vector<std::pair<std::string, std::string>> files;       // in the data root
  bool synced = false;                                          // vdirsyncer syncs calendars/
  bool reachable = false;                                       // the data server answers
  StoreBackend expected;
};

// Each row sets up the sources of a decision and names the backend that must win. Rows where two
// sources disagree fix the precedence: the variable "vdir" beats a stores.json naming eds, and an
// unusable word falls through to the next source instead of failing.
TEST(StoreChoice, NamedThenThePersonsVdirDataThenTheDataServerThenVdir) {
  const std::vector<Case> cases{
      {"nothing anywhere", std::nullopt, {}, false, false, StoreBackend::vdir},
      {"an empty data root and the data server", std::nullopt, {}, false, true, StoreBackend::eds},
      {"empty vdir folders do not hold the person's data", std::nullopt,
       {{"calendars/local/cal/.mirl-calendar.json", "{}"}, {"contacts/default/displayname", "Contacts"}}, false, true,
       StoreBackend::eds},
      {"an event in the vdir tree", std::nullopt, {{"calendars/local/cal/a.ics", "BEGIN:VCALENDAR"}}, false, true,
       StoreBackend::vdir},
      {"a card in the vdir tree", std::nullopt, {{"contacts/default/a.vcf", "BEGIN:VCARD"}}, false, true,
       StoreBackend::vdir},
      {"vdirsyncer syncs the tree", std::nullopt, {}, true, true, StoreBackend::vdir},
      {"the variable names the data server over vdir data", "eds", {{"contacts/default/a.vcf", "x"}}, false, false,
       StoreBackend::eds},
      {"the variable names vdir", "vdir", {}, false, true, StoreBackend::vdir},
      {"the file names the data server", std::nullopt, {{"stores.json", R"({"backend": "eds"})"}}, false, false,
       StoreBackend::eds},
      {"the variable wins over the file", "vdir", {{"stores.json", R"({"backend": "eds"})"}}, false, true,
       StoreBackend::vdir},
      {"an unknown word names nothing", "evolution", {{"stores.json", R"({"backend": 3})"}}, false, true,
       StoreBackend::eds},
  };
  for (const Case& c : cases) {
    // A new root for each row keeps one row's files from deciding the next.
    test::TempDir root;
    for (const auto& [path, text] : c.files) write(root.path() / path, text);
    const fs::path config = root.path() / "vdirsyncer-config";
    // The synced row has no data files, so the configuration alone must lead to vdir. In the other
    // rows the file is empty but still named by VDIRSYNCER_CONFIG, which keeps a configuration of
    // the tester's own out of the result.
    write(config, c.synced ? "[storage local]\ntype = \"filesystem\"\npath = \"" + (root.path() / "calendars").string() +
                                 "\"\nfileext = \".ics\"\n[storage remote]\ntype = \"caldav\"\nurl = "
                                 "\"https://dav.example.org/\"\n[pair cal]\na = \"local\"\nb = \"remote\"\n"
                                 "collections = [\"from a\", \"from b\"]\n"
                           : "");
    const VariableScope variable(storeBackendVariable, c.variable);
    const VariableScope vdirsyncer("VDIRSYNCER_CONFIG", config.string());
    bool asked = false;
    // The callback replaces the real bus probe, so the table needs no session bus, and it records
    // whether it was called.
    const StoreChoice chosen = chooseStores(root.path(), [&] {
      asked = true;
      return c.reachable;
    });
    EXPECT_EQ(chosen.backend, c.expected) << c.name << ": " << chosen.reason;
    EXPECT_FALSE(chosen.reason.empty()) << c.name;
    // The bus is asked only when nothing else decided.
    if (c.variable == std::nullopt && c.files.empty() && !c.synced) {
      // Only the first two rows get here, one unreachable and one reachable, so the question must
      // be put whatever its answer is.
      EXPECT_TRUE(asked) << c.name;
    }
  }
}

TEST(StoreChoice, TheDataServerIsReachableOnlyWhereTheBusOffersIt) {
  {
    // Both variables have to go: without an address, D-Bus clients fall back to the socket named
    // bus in XDG_RUNTIME_DIR.
    const VariableScope noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const VariableScope noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_FALSE(eds::Connection::reachable());
  }
  {
    // The address is well formed but no socket exists there, so a failed connection must come back
    // as false.
    const VariableScope deadBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_FALSE(eds::Connection::reachable());
  }
  // A session bus that can start the data server from its service files: nothing runs yet.
  const test::PrivateDesktopSession session;
  // Declared after the session, so the old address is back before the session is torn down.
  const VariableScope bus("DBUS_SESSION_BUS_ADDRESS", session.address());
  EXPECT_TRUE(eds::Connection::reachable());
}

}  // namespace
}  // namespace mirl
