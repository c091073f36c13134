// The three system probes: file icons, process memory footprints, battery and power state.
#pragma once

#include "bridge/json.h"
#include "bridge/main_queue.h"
#include "bridge/params.h"
#include "platform/icon_service.h"
#include "platform/power_sources.h"
#include "platform/system_info.h"

namespace mirl {

// {icons: [...]}: one PNG entry per existing path whose icon could be drawn, in request order.
// Drawing hops onto `mainQueue`, which some thread must be running.
Json fileIcons(IconService& icons, MainQueue& mainQueue, const Params& params);

// {footprints: {pid: bytes}} for the usable ids among the first 4096 of `pids`.
Json processFootprints(SystemInfo& system, const Params& params);

// One battery entry from an internal battery's description.
Json batteryEntry(const PowerSourceDescription& source);

// The battery reply: batteries, providing source, low-power mode, thermal state.
Json batteryStatus(PowerSources& power, SystemInfo& system);

// The word for a thermal state number.
const char* thermalStateWord(int state);

}  // namespace mirl
