// How many cores this process may keep busy: its CPU affinity, capped by its cgroup's CPU quota.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mirl {

// The cores the process may run on (sched_getaffinity), capped by the CPU quota of its cgroup
// and of every cgroup above it, rounded up to whole cores; never less than 1. The machine's
// core count says nothing of this: a process pinned with taskset or started in a container
// with a quota gets a small share of a large machine. Read once, at the first call. Where there
// is neither (not Linux), every core of the machine.
std::size_t usableCores();

// The same from what was read: `affinity` cores, and the quota found under the cgroup file
// system mounted at `cgroupRoot` for the process whose /proc/self/cgroup text is `membership`.
std::size_t usableCores(std::size_t affinity, const std::filesystem::path& cgroupRoot,
                        std::string_view membership);

// The cores a quota allows, in cores (2.5 for 250 ms of every 100 ms), from the text of a
// cgroup v2 cpu.max file ("250000 100000", or "max 100000" for none); absent when unlimited
// or unreadable.
std::optional<double> quotaOfCpuMax(std::string_view cpuMax);

// The same from cgroup v1's cpu.cfs_quota_us (-1 for none) and cpu.cfs_period_us texts.
std::optional<double> quotaOfCfs(std::string_view quotaUs, std::string_view periodUs);

}  // namespace mirl
