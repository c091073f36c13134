// Figures for files.tags.get over 1,000 tagged files and process.footprint over every process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/router.h"
#include "files/register_system.h"
#include "files/register_vision.h"
#include "platform/linux/system/procfs_system_info.h"
#include "platform/linux/system/xattr_attributes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Median wall time of `runs` calls, in milliseconds.
template <typename Work>
double medianMilliseconds(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  // The middle entry is read after sorting, so one slow run hardly moves the result: 21 runs give
  // index 10. `runs` must be at least 1, since an empty vector has no middle.
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::vector<int> everyPid() {
  std::vector<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Processes are the all-digit entries of /proc; names such as "self" are passed over. The
    // empty check is needed because all_of is true for an empty range, and stoi would then throw.
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

}  // namespace

int main(int argc, char** argv) {
  // An argument chooses the folder, and with it the filesystem whose attributes are measured. The
  // folder is deleted with all its contents at the end, so it must hold nothing worth keeping.
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "mirl-bench-tags";
  fs::create_directories(folder);

  mirl::Platform platform;
  platform.extendedAttributes = std::make_shared<mirl::XattrAttributes>();
  platform.systemInfo = std::make_shared<mirl::ProcfsSystemInfo>();
  mirl::Router router;
  mirl::registerVision(router, platform);
  mirl::registerSystem(router, platform);

  mirl::Json paths = mirl::Json::array();
  for (int i = 0; i < 1000; ++i) {
    const fs::path file = folder / ("file-" + std::to_string(i) + ".txt");
    // The temporary stream closes at the end of this statement, so the file exists with its
    // contents before the tags are set.
    std::ofstream(file) << i;
    // Even numbers get two tags, one with a colour and one without, and odd numbers an empty list,
    // which makes 500 tagged files of 1,000.
    const mirl::Json tags = i % 2 == 0 ? mirl::Json::parse(R"([{"name":"Work","color":"red"},{"name":"Later"}])")
                                       : mirl::Json::array();
    router.handle("files.tags.set", mirl::Params(mirl::Json{{"path", file.string()}, {"tags", tags}}));
    paths.push_back(file.string());
  }
  const mirl::Params tagRequest(mirl::Json{{"paths", paths}});
  const double tagsMs = medianMilliseconds(21, [&] { router.handle("files.tags.get", tagRequest); });
  std::printf("files.tags.get, 1000 files (500 tagged): %.2f ms per request, %.2f us per file\n", tagsMs,
              tagsMs * 1000.0 / 1000.0);

  // The list is taken once, so a process that exits before a later run is still asked for.
  // `answered` keeps the count of the last run.
  const std::vector<int> pids = everyPid();
  const mirl::Params footprintRequest(mirl::Json{{"pids", pids}});
  std::size_t answered = 0;
  const double footprintMs = medianMilliseconds(21, [&] {
    answered = router.handle("process.footprint", footprintRequest).json()->at("footprints").size();
  });
  // The max avoids dividing by zero when no pid was found.
  std::printf("process.footprint, every pid (%zu asked, %zu answered): %.2f ms per request, %.2f us per pid\n",
              pids.size(), answered, footprintMs, footprintMs * 1000.0 / std::max<std::size_t>(pids.size(), 1));
  fs::remove_all(folder);
  return 0;
}
