/*
 * Binds the icon, memory and battery probes to their method names, each handler passing its
 * services on to one probe function.
 */
#include "files/register_system.h"

#include <memory>

#include "files/system_probes.h"

namespace mirl {

void registerSystem(Router& router, Platform& platform) {
  // The handlers capture these shared pointers by value, so the services stay alive as long as the
  // handlers do, independent of `platform`.
  std::shared_ptr<IconService> icons = platform.icons;
  std::shared_ptr<MainQueue> mainQueue = platform.mainQueue;
  std::shared_ptr<SystemInfo> system = platform.systemInfo;
  std::shared_ptr<PowerSources> power = platform.powerSources;
  router.add("icons.files", [icons, mainQueue](const Params& params) -> std::optional<Json> {
    return fileIcons(*icons, *mainQueue, params);
  });
  router.add("process.footprint", [system](const Params& params) -> std::optional<Json> {
    return processFootprints(*system, params);
  });
  router.add("battery.status", [power, system](const Params&) -> std::optional<Json> {
    return batteryStatus(*power, *system);
  });
}

}  // namespace mirl
