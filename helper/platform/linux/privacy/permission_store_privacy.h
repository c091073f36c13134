// The privacy consent model of a Linux desktop: the person's answers kept in the desktop's
// permission store, asked for through the portal backend's access dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/main_queue.h"
#include "platform/linux/location/glib_worker.h"
#include "platform/linux/privacy/access_dialog.h"
#include "platform/linux/privacy/consent_texts.h"
#include "platform/linux/privacy/permission_store.h"
#include "platform/linux/privacy/portal_backend.h"
#include "platform/privacy_state.h"

namespace mirl {

// One entry per group in the table `mirl`, the bundle identifier's words in it being the state
// ("authorized", "denied", "restricted", "write_only"; "yes" and "no" as the desktops' panels
// write them). A missing entry is a group not determined: deleting one (`flatpak
// permission-remove mirl calendar`) makes the next request ask again. The six states are read
// together and kept until the store announces a change. The store is a record, not a lock: any
// program of the person's session may write it, as any may write the privacy file.
//
// Asking shows the dialog for calendars, reminders, contacts and location while the group is
// not determined, with the usage text as its body; the answer is stored. Accessibility and
// screen capture are never asked here: their state is what the store says.
class PermissionStorePrivacy : public PrivacyState {
 public:
  struct Setup {
    std::string busAddress;  // empty: the session bus
    ConsentTexts texts;
    PortalSearch portals;
  };
  PermissionStorePrivacy(Setup setup, std::shared_ptr<MainQueue> mainQueue);
  ~PermissionStorePrivacy() override;

  // Whether the store can be asked (the session bus is reached and the store runs or can start).
  bool reachable() { return table_.reachable(); }

  AuthorizationState state(PrivacyKind kind) override { return reading().state(kind); }
  bool locationServicesEnabled() override { return true; }  // no machine-wide switch here
  PrivacyReading reading() override;
  int systemMajorVersion() override;
  std::string systemVersionText() override;
  std::optional<std::string> requestAccess(PrivacyKind kind) override;
  std::unique_ptr<LocationPermission> makeLocationPermission(std::function<void()> changed) override;

  // Asks the person about `kind` if it is still undetermined and stores the answer; the error
  // when no answer could be had. `changed` is set when the state moved.
  std::optional<std::string> ask(PrivacyKind kind, bool* changed = nullptr);
  // ask() on a thread of the backend's own, then `done` on the main queue if the state moved.
  void askInBackground(PrivacyKind kind, std::function<void()> done);

 private:
  AuthorizationState storedState(PrivacyKind kind, std::optional<std::string>* error = nullptr);
  AccessQuestion questionFor(PrivacyKind kind) const;

  Setup setup_;
  std::shared_ptr<MainQueue> mainQueue_;
  PermissionStoreTable table_;
  std::mutex keptLock_;
  std::optional<PrivacyReading> kept_;
  std::uint64_t keptAt_ = 0;  // the store's change count the kept reading was taken at
  std::mutex asking_;  // one dialog at a time, as the system shows one prompt at a time
  std::atomic<std::uint64_t> requests_{0};
  GObjectPtr<GCancellable> cancelDialogs_;
  std::mutex backgroundLock_;
  // Made when first needed; declared last: stops (after the dialogs are cancelled) first.
  std::unique_ptr<GlibWorker> background_;
};

}  // namespace mirl
