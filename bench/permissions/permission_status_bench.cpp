// Prints how long permissions.status and a guarded calendar request take through the built
// helper, request line to reply line, over the desktop's permission store (on a private session
// bus, as the tests run it) and over the privacy file; and how long the first request of a kind
// takes, with the stand-in dialog answering at once (the person's own time left out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "helper_process.h"
#include "permission_store_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using mirl::test::HelperProcess;
using mirl::test::PermissionStoreRig;

constexpr int samples = 400;

double microsOf(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void print(const char* what, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  std::printf("%-60s median %8.1f us  p90 %8.1f  (%zu samples)\n", what, micros[micros.size() / 2],
              micros[micros.size() * 9 / 10], micros.size());
}

struct Session {
  HelperProcess helper;
  long long next = 1;
  explicit Session(const std::map<std::string, std::string>& env) : helper(env) { call("permissions.status"); }
  void call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    helper.request(next++, method, params);
    helper.readReply();
  }
  ~Session() {
    helper.closeInput();
    helper.wait();
  }
};

std::vector<double> repeated(int count, const std::function<void()>& work) {
  std::vector<double> micros;
  for (int i = 0; i < count; ++i) micros.push_back(microsOf(work));
  return micros;
}

}  // namespace

int main() {
  if (const std::string missing = PermissionStoreRig::missingPrerequisite(); !missing.empty()) {
    std::printf("permission store: not measured (%s)\n", missing.c_str());
    return 0;
  }
  PermissionStoreRig rig;
  mirl::test::TempDir storeHome;
  {
    Session store(rig.helperEnvironment(storeHome.path()));
    std::vector<double> first;
    for (const char* kind : {"calendar", "reminders", "contacts"}) {
      first.push_back(microsOf([&] { store.call("permissions.request", {{"kind", kind}}); }));
    }
    print("store: first request of a kind (dialog answers at once)", first);
    print("store: permissions.status, nothing changed", repeated(samples, [&] { store.call("permissions.status"); }));
    std::vector<double> changed;
    for (int i = 0; i < samples / 10; ++i) {
      rig.storeFromOutside("contacts", i % 2 ? "denied" : "authorized");  // not timed
      changed.push_back(microsOf([&] { store.call("permissions.status"); }));
    }
    print("store: permissions.status after a change elsewhere", changed);
    print("store: calendar.calendars.list (guard included)",
          repeated(samples, [&] { store.call("calendar.calendars.list"); }));
  }
  mirl::test::TempDir fileHome;
  std::filesystem::create_directories(fileHome.path() / "mirl");
  std::ofstream(fileHome.path() / "mirl" / "privacy.json")
      << R"({"calendar": {"state": "authorized"}, "contacts": {"state": "authorized"}})";
  Session file(rig.helperEnvironment(fileHome.path()));
  print("file: permissions.status", repeated(samples, [&] { file.call("permissions.status"); }));
  print("file: calendar.calendars.list (guard included)", repeated(samples, [&] { file.call("calendar.calendars.list"); }));
  return 0;
}
