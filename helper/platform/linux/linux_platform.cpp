/*
 * Assembles one Platform value for a data root, filling its service slots in an order that
 * matters. Privacy comes first, because the location services and the file-backed contact stores
 * take their shared pointer to it from the half-built Platform. Location and privacy each pair a
 * scripted JSON file under the data root with a desktop service and a reachability probe. The
 * calendar and contact stores come last, either from the desktop or from folders under the data
 * root.
 */
#include "platform/linux/linux_platform.h"

#include "platform/event_store_box.h"
#include "platform/linux/system/mountinfo_volumes.h"
#include "platform/linux/location/geoclue_location_manager.h"
#include "platform/linux/location/location_service_choice.h"
#include "platform/linux/location/offline_geocoder.h"
#include "platform/linux/pictures/picture_services.h"
#include "platform/linux/system/polkit_owner_authenticator.h"
#include "platform/linux/privacy/permission_store_privacy.h"
#include "platform/linux/privacy/privacy_choice.h"
#include "platform/linux/privacy/privacy_file.h"
#include "platform/linux/privacy/privacy_location_authorization.h"
#include "platform/linux/system/procfs_system_info.h"
#include "platform/linux/location/scripted_location_manager.h"
#include "platform/linux/system/sysfs_power_sources.h"
#include "platform/linux/address_book/vdir_contact_store.h"
#include "platform/linux/calendar_store/vdir_event_store.h"
#include "platform/linux/desktop_stores/desktop_stores.h"
#include "platform/linux/desktop_stores/eds_connection.h"
#include "platform/linux/desktop_stores/store_choice.h"
#include "platform/linux/file_io/leftover_sweep.h"
#include "platform/linux/address_book/address_book_tree.h"
#include "platform/linux/system/xattr_attributes.h"

namespace mirl {

namespace {

// Reads platform.privacy and platform.mainQueue as they are at the call, so it must run after
// privacy is assigned. Both location factories share one authorization object and so answer from
// the same privacy state.
std::shared_ptr<LocationManagerFactory> locationService(const Platform& platform) {
  const std::filesystem::path script = platform.dataRoot / "location.json";
  auto authorization = std::make_shared<PrivacyLocationAuthorization>(platform.privacy);
  // Construction only stores the two pointers; the bus and its worker thread are made on the first
  // call that needs them.
  auto geoclue = std::make_shared<GeoClueLocationManagerFactory>(platform.mainQueue, authorization);
  // The probe holds its own reference to the same factory that serves requests. Each call may
  // block its caller for up to 3 × 1500 = 4500 ms, and no answer by then counts as unreachable.
  return std::make_shared<LocationServiceChoice>(
      script,
      std::make_shared<ScriptedLocationManagerFactory>(script, platform.mainQueue, authorization),
      geoclue, [geoclue] { return geoclue->reachable(); });
}

// The person's answers: the scripted privacy file where it exists, otherwise the desktop's
// permission store, asked for with the usage texts of the embedded property list.
std::shared_ptr<PrivacyState> privacyService(const Platform& platform) {
  const std::filesystem::path file = platform.dataRoot / "privacy.json";
  auto store = std::make_shared<PermissionStorePrivacy>(
      PermissionStorePrivacy::Setup{{}, embeddedConsentTexts(), PortalSearch::fromEnvironment()},
      platform.mainQueue);
  return std::make_shared<PrivacyChoice>(file, std::make_shared<PrivacyFile>(file, platform.mainQueue), store,
                                         [store] { return store->reachable(); });
}

}  // namespace

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  // The parameter is moved from here, so everything below must read platform.dataRoot.
  platform.dataRoot = std::move(dataRoot);
  // Writes that a killed helper cut short leave temporary files; the calendar store sweeps its
  // own tree when it is first opened.
  sweepReplacementTemporaries(platform.dataRoot);
  // Runs before the stores are chosen, so this folder is swept even when the desktop stores end up
  // in use.
  AddressBookTree(platform.dataRoot / "contacts").sweepLeftovers();
  platform.privacy = privacyService(platform);
  platform.geocoder = std::make_shared<OfflineGeocoder>(platform.mainQueue);
  platform.locationManagers = locationService(platform);
  platform.extendedAttributes = std::make_shared<XattrAttributes>();
  platform.volumes = std::make_shared<MountinfoVolumes>();
  platform.powerSources = std::make_shared<SysfsPowerSources>();
  platform.systemInfo = std::make_shared<ProcfsSystemInfo>();
  platform.ownerAuthenticator = std::make_shared<PolkitOwnerAuthenticator>();
  PictureServices pictures = pictureServices();
  platform.imageLoader = std::move(pictures.images);
  platform.textRecognizer = std::move(pictures.text);
  platform.icons = std::move(pictures.icons);
  // This branch returns early, so the folder-backed stores below are never set up alongside the
  // desktop ones.
  if (chooseStores(platform.dataRoot, eds::Connection::reachable).backend == StoreBackend::eds) {
    useDesktopStores(platform);
    return platform;
  }
  platform.eventStores = std::make_shared<EventStoreBox>(
      [root = platform.dataRoot / "calendars"] { return std::make_unique<VdirEventStore>(root); });
  // The captures are evaluated once, so all contact stores this factory makes share one mutex and
  // one cache; creating them in the body would give each store its own.
  platform.contactStores = [root = platform.dataRoot / "contacts", privacy = platform.privacy,
                            writes = std::make_shared<std::mutex>(),
                            cache = std::make_shared<AddressBookCache>(platform.dataRoot / "contacts")] {
    return std::make_unique<VdirContactStore>(root, privacy, writes, cache);
  };
  return platform;
}

}  // namespace mirl
