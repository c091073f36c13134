// The desktop's permission store (xdg-permission-store, started by the bus from its service
// file) on a private session bus over a temporary home, with a stand-in for the desktop's access
// dialog, for tests of the store-backed privacy state.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "helper_process.h"
#include "platform/linux/privacy/portal_backend.h"
#include "private_system_bus.h"

namespace mirl::test {

class PermissionStoreRig {
 public:
  // The bus name the stand-in dialog owns and the portal file names.
  static constexpr const char* dialogName = "org.freedesktop.impl.portal.desktop.mirltest";
  static constexpr const char* appId = "app.mirl.mac-helper";

  // Why the store cannot run here (a program missing); empty when it can.
  static std::string missingPrerequisite();

  // `withDialog` false: no portal backend offers the dialog at all.
  explicit PermissionStoreRig(bool withDialog = true);

  const PrivateSessionBus& bus() const { return bus_; }
  const std::filesystem::path& home() const { return home_.path(); }
  // Where the portal files are looked for, as the helper's environment tells it.
  PortalSearch portalSearch() const;
  // The environment of a helper on this bus, its data root under `dataHome`.
  std::map<std::string, std::string> helperEnvironment(const std::filesystem::path& dataHome) const;

  // What the stand-in dialog answers from now on ("grant", "grant write_only", "deny", "close",
  // "fail").
  void answerWith(const std::string& answer);
  // Every dialog shown so far, oldest first: handle, app_id, title, subtitle, body, choices.
  std::vector<nlohmann::json> dialogs() const;

  // What the store holds for the app in the entry of `kind`, asked by another process (gdbus);
  // empty when there is no entry.
  std::vector<std::string> storedWords(const std::string& kind) const;
  // Writes or deletes (with `flatpak permission-remove` where flatpak is installed) the entry of
  // `kind` from another process, as a settings panel or the person would.
  void storeFromOutside(const std::string& kind, const std::string& word) const;
  void deleteFromOutside(const std::string& kind) const;
  // Stops the store and waits until it is gone from the bus; the next question starts it again.
  void restartStore() const;
  // Calls `method` of the store from another process (gdbus) with `arguments` as gdbus takes them.
  std::string storeCall(const std::string& method, const std::string& arguments) const;

 private:

  TempDir home_;
  TempDir scratch_;
  PrivateSessionBus bus_;
  std::unique_ptr<BackgroundProcess> dialog_;
};

// Counts the calls of one method of the store made from its start on, watching the bus
// (dbus-monitor).
class StoreCallCounter {
 public:
  StoreCallCounter(const PermissionStoreRig& rig, std::string method);
  // The calls so far. Every call that was answered before this one is counted: a marker call
  // sent now is awaited in the monitor's log.
  int count();

 private:
  std::string log() const;

  const PermissionStoreRig& rig_;
  std::string method_;
  TempDir dir_;
  std::unique_ptr<BackgroundProcess> monitor_;
  int markers_ = 0;
};

}  // namespace mirl::test
