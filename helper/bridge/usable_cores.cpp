#include "bridge/usable_cores.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mirl {
namespace {

std::optional<std::int64_t> integerOf(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> quotaOf(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<double>(quota) / static_cast<double>(period);
}

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text(64 * 1024, '\0');  // /proc/self/cgroup: a line per hierarchy
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The cgroup paths of /proc/self/cgroup: the v2 one ("0::/path") and the v1 one of the cpu
// controller ("4:cpu,cpuacct:/path").
struct Membership {
  std::optional<std::string> unified;
  std::optional<std::string> cpu;
};

Membership membershipOf(std::string_view text) {
  Membership found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      found.unified = path;
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      if (name == "cpu") found.cpu = path;
    }
  }
  return found;
}

// The folders from the process's own cgroup up to the hierarchy's root; a quota anywhere on
// the way caps it. A path the mount does not show (a cgroup namespace shows "/", a container
// without one may show the host's path) leaves the root alone.
std::vector<std::filesystem::path> foldersUp(const std::filesystem::path& mount, const std::string& path) {
  std::vector<std::filesystem::path> folders;
  std::filesystem::path relative = std::filesystem::path(path).relative_path();
  for (;;) {
    if (relative.empty()) break;
    folders.push_back(mount / relative);
    relative = relative.parent_path();
  }
  folders.push_back(mount);
  return folders;
}

std::optional<double> smallest(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::optional<double> unifiedQuota(const std::filesystem::path& root, const std::string& path) {
  std::optional<double> quota;
  for (const std::filesystem::path& folder : foldersUp(root, path)) {
    if (const auto text = readSmallFile(folder / "cpu.max")) quota = smallest(quota, quotaOfCpuMax(*text));
  }
  return quota;
}

std::optional<double> cfsQuota(const std::filesystem::path& root, const std::string& path) {
  std::optional<double> quota;
  for (const char* mount : {"cpu", "cpu,cpuacct", "cpuacct,cpu"}) {
    for (const std::filesystem::path& folder : foldersUp(root / mount, path)) {
      const auto quotaUs = readSmallFile(folder / "cpu.cfs_quota_us");
      const auto periodUs = readSmallFile(folder / "cpu.cfs_period_us");
      if (quotaUs && periodUs) quota = smallest(quota, quotaOfCfs(*quotaUs, *periodUs));
    }
  }
  return quota;
}

std::size_t affinityCores() {
#ifndef __linux__
  // No affinity masks to read (macOS has none): every core of the machine.
  return std::max(1u, std::thread::hardware_concurrency());
#else
  // A mask as large as the kernel may use; CPU_COUNT_S counts only the cores set in it.
  constexpr int most = 8192;
  cpu_set_t* set = CPU_ALLOC(most);
  if (set == nullptr) return 1;
  const std::size_t size = CPU_ALLOC_SIZE(most);
  CPU_ZERO_S(size, set);
  const int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
  CPU_FREE(set);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
#endif
}

}  // namespace

std::optional<double> quotaOfCpuMax(std::string_view cpuMax) {
  const std::size_t blank = cpuMax.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto quota = integerOf(cpuMax.substr(0, blank));  // "max" reads as no number: no limit
  const auto period = integerOf(cpuMax.substr(blank + 1));
  if (!quota || !period) return std::nullopt;
  return quotaOf(*quota, *period);
}

std::optional<double> quotaOfCfs(std::string_view quotaUs, std::string_view periodUs) {
  const auto quota = integerOf(quotaUs);
  const auto period = integerOf(periodUs);
  if (!quota || !period) return std::nullopt;
  return quotaOf(*quota, *period);
}

std::size_t usableCores(std::size_t affinity, const std::filesystem::path& cgroupRoot,
                        std::string_view membership) {
  const Membership cgroups = membershipOf(membership);
  std::optional<double> quota;
  if (cgroups.unified) quota = unifiedQuota(cgroupRoot, *cgroups.unified);
  if (cgroups.cpu) quota = smallest(quota, cfsQuota(cgroupRoot, *cgroups.cpu));
  std::size_t cores = std::max<std::size_t>(affinity, 1);
  if (quota) cores = std::min(cores, static_cast<std::size_t>(std::max(1.0, std::ceil(*quota))));
  return cores;
}

std::size_t usableCores() {
  static const std::size_t cores = [] {
    const std::string membership = readSmallFile("/proc/self/cgroup").value_or("");
    return usableCores(affinityCores(), "/sys/fs/cgroup", membership);
  }();
  return cores;
}

}  // namespace mirl
