// The location service that runs here: managers that play back the answers scripted in a file.
#pragma once

#include <filesystem>
#include <memory>

#include "bridge/main_queue.h"
#include "platform/location_manager.h"

namespace mirl {

// Each manager reads the script (location.json in the data root; see loadLocationScript) on
// its first request and from then on owns its own copy: every single-fix request takes the
// next answer, and once the answers are used up the last one answers every further request.
// Continuous updates play the remaining answers one after another, each delay counted from
// the moment the delegate has heard the delivery before it, and then fall silent. An answer of "nothing" never delivers: a
// single-fix request stays in progress until stopped, continuous updates fall silent.
//
// Without authorisation (Location Services off, or the program not authorised) a request
// fails with the denied error at once and takes no answer from the script.
class ScriptedLocationManagerFactory final : public LocationManagerFactory {
 public:
  ScriptedLocationManagerFactory(std::filesystem::path scriptFile,
                                 std::shared_ptr<MainQueue> mainQueue,
                                 std::shared_ptr<LocationAuthorization> authorization);

  bool locationServicesEnabled() override;
  std::unique_ptr<LocationManager> makeManager(
      std::weak_ptr<LocationManagerDelegate> delegate) override;

 private:
  std::filesystem::path scriptFile_;
  std::shared_ptr<MainQueue> mainQueue_;
  std::shared_ptr<LocationAuthorization> authorization_;
};

}  // namespace mirl
