#include "platform/linux/location/geoclue_location_manager.h"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/one_shot.h"
#include "platform/linux/location/effective_authorization.h"
#include "platform/linux/location/geoclue_bus.h"
#include "platform/linux/location/geoclue_terms.h"
#include "platform/linux/location/location_script.h"

namespace mirl {

namespace {

using namespace geoclue_names;
constexpr const char* desktopId = "mirl-mac-helper";

// GeoClue holds CreateClient until an agent registers for the user; nothing but stopping the
// request should end that wait.
constexpr int untilStopped = G_MAXINT;

using Outcome = std::variant<std::vector<LocationFix>, LocationError>;

// One manager's client at GeoClue. The main side (mode, generation, delegate) is guarded by
// the lock and runs on the main queue or in the manager's destructor; the GeoClue side (the
// client, its subscription, what is wanted) is touched only on the worker thread. Deliveries
// carry the generation of the request they answer, and the main side drops those of a request
// that has since been stopped.
struct GeoClueSession : std::enable_shared_from_this<GeoClueSession> {
  enum class Mode { idle, single, continuous };

  GeoClueSession(std::shared_ptr<MainQueue> queue, std::shared_ptr<LocationAuthorization> access,
                 const std::shared_ptr<GeoClueBus>& owner)
      : mainQueue(std::move(queue)),
        authorization(std::move(access)),
        busOwner(owner),
        bus(owner.get()),
        cancellable(g_cancellable_new(), [](GCancellable* made) { g_object_unref(made); }) {}
  GeoClueSession(const GeoClueSession&) = delete;
  GeoClueSession& operator=(const GeoClueSession&) = delete;

  const std::shared_ptr<MainQueue> mainQueue;
  const std::shared_ptr<LocationAuthorization> authorization;
  const std::weak_ptr<GeoClueBus> busOwner;
  GeoClueBus* const bus;  // valid on the worker thread: the bus drains it before it goes

  // Main side.
  std::mutex lock;
  std::weak_ptr<LocationManagerDelegate> delegate;
  double desiredAccuracy = location_accuracy::best;
  Mode mode = Mode::idle;
  std::uint64_t generation = 0;
  std::optional<LocationAuthorizationStatus> reported;

  // Worker side.
  const std::shared_ptr<GCancellable> cancellable;  // the bus cancels it too when it goes
  std::string clientPath;  // empty: no client (yet)
  std::uint64_t clientEpoch = 0;
  bool creating = false;
  bool started = false;
  guint subscription = 0;
  bool wanted = false;
  std::uint64_t wantedGeneration = 0;
  unsigned wantedLevel = geoclue_level::exact;

  // --- main side, called with the lock held ---

  void onWorker(std::function<void(GeoClueSession&)> work) {
    const std::shared_ptr<GeoClueBus> owner = busOwner.lock();
    if (!owner) return;
    owner->worker.invoke([self = shared_from_this(), work = std::move(work)] { work(*self); });
  }

  void want() {
    const std::uint64_t request = ++generation;
    const unsigned level = geoclueAccuracyLevel(desiredAccuracy);
    onWorker([request, level](GeoClueSession& s) { s.startWanting(request, level); });
  }

  void unwant() {
    ++generation;
    mode = Mode::idle;
    onWorker([](GeoClueSession& s) { s.stopWanting(); });
  }

  // Tells the delegate, on the queue, when the status differs from the one it last heard.
  void noteStatus(LocationAuthorizationStatus status) {
    if (reported == status) return;
    reported = status;
    mainQueue->post([weak = weak_from_this(), status] {
      const std::shared_ptr<GeoClueSession> s = weak.lock();
      if (!s) return;
      std::unique_lock<std::mutex> hold(s->lock);
      const std::shared_ptr<LocationManagerDelegate> listener = s->delegate.lock();
      hold.unlock();
      if (listener) listener->didChangeAuthorization(status);
    });
  }

  // --- from either side: hands an outcome of request `request` to the main queue ---

  void deliver(std::uint64_t request, Outcome outcome) {
    mainQueue->post([weak = weak_from_this(), request, outcome = std::move(outcome)] {
      const std::shared_ptr<GeoClueSession> s = weak.lock();
      if (s) s->hear(request, outcome);
    });
  }

  void hear(std::uint64_t request, const Outcome& outcome) {
    std::unique_lock<std::mutex> hold(lock);
    if (request != generation || mode == Mode::idle) return;
    const auto* error = std::get_if<LocationError>(&outcome);
    if (error != nullptr && error->code == location_error::denied) {
      unwant();  // updates end at a refusal, as CoreLocation's do
    } else if (mode == Mode::single) {
      // A single fix is delivered once. The client itself keeps running until the manager is
      // stopped or released: GeoClue 2.6 drops an NMEA socket source for good once a client
      // stops it, so a request again (a retry) would find the receiver gone.
      ++generation;
      mode = Mode::idle;
    }
    const std::shared_ptr<LocationManagerDelegate> listener = delegate.lock();
    hold.unlock();
    if (!listener) return;
    if (error != nullptr) {
      listener->didFailWithError(*error);
    } else {
      listener->didUpdateLocations(std::get<std::vector<LocationFix>>(outcome));
    }
  }

  // --- worker side ---

  void fail(const GError& error) {
    LocationError failure = geoclueError(error);
    // Short of a refusal the client may be gone with its daemon, or be of no further use: the
    // next request makes a new one.
    if (failure.code != location_error::denied) dropClient();
    started = false;
    deliver(wantedGeneration, std::move(failure));
  }

  void startWanting(std::uint64_t request, unsigned level) {
    wanted = true;
    wantedGeneration = request;
    wantedLevel = level;
    // A client lives as long as the connection it was made on.
    if (!clientPath.empty() && bus->connectionOf(clientEpoch) == nullptr) forgetClient();
    if (clientPath.empty()) {
      if (!creating) createClient();
      return;
    }
    startClient();
  }

  void stopWanting() {
    wanted = false;
    if (!started) return;
    started = false;
    if (GDBusConnection* connection = bus->connectionOf(clientEpoch)) {
      GeoClueBus::send(connection, clientPath, clientInterface, "Stop", nullptr);
    }
  }

  void tearDown() {
    wanted = false;
    g_cancellable_cancel(cancellable.get());
    dropClient();
  }

  // Tells GeoClue the client is no longer needed (it would otherwise live as long as the
  // connection) and forgets it.
  void dropClient() {
    const std::string path = clientPath;
    GDBusConnection* connection = bus->connectionOf(clientEpoch);
    forgetClient();
    if (!path.empty() && connection != nullptr) {
      GeoClueBus::send(connection, managerPath, managerInterface, "DeleteClient",
                       g_variant_new("(o)", path.c_str()));
    }
  }

  void forgetClient() {
    if (subscription != 0) {
      if (GDBusConnection* connection = bus->connectionOf(clientEpoch)) {
        g_dbus_connection_signal_unsubscribe(connection, subscription);
      }
    }
    subscription = 0;
    clientPath.clear();
    started = false;
  }

  // Asks whether any source can locate first: GeoClue would otherwise start a client that
  // never hears anything.
  void createClient() {
    ErrorPtr error;
    GDBusConnection* connection = bus->connection(error);
    if (connection == nullptr) {
      fail(*error);
      return;
    }
    creating = true;
    bus->call(connection, cancellable.get(), managerPath, propertiesInterface, "Get",
                g_variant_new("(ss)", managerInterface, "AvailableAccuracyLevel"), -1,
                [self = shared_from_this()](GVariant* reply, const GError* failure) {
                  self->onAvailableLevel(reply, failure);
                });
  }

  void onAvailableLevel(GVariant* reply, const GError* failure) {
    if (failure != nullptr) {
      creating = false;
      fail(*failure);
      return;
    }
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    const VariantPtr value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ||
        g_variant_get_uint32(value.get()) == geoclue_level::none) {
      creating = false;
      deliver(wantedGeneration, LocationError{location_error::locationUnknown,
                                              "GeoClue has no source that can locate this "
                                              "computer"});
      return;
    }
    ErrorPtr error;
    GDBusConnection* connection = bus->connection(error);
    if (connection == nullptr) {
      creating = false;
      fail(*error);
      return;
    }
    bus->call(connection, cancellable.get(), managerPath, managerInterface, "CreateClient",
                nullptr, untilStopped,
                [self = shared_from_this(), epoch = bus->connectionEpoch()](
                    GVariant* created, const GError* refused) {
                  self->onClientCreated(created, refused, epoch);
                });
  }

  void onClientCreated(GVariant* reply, const GError* failure, std::uint64_t epoch) {
    creating = false;
    if (failure != nullptr) {
      fail(*failure);
      return;
    }
    GDBusConnection* connection = bus->connectionOf(epoch);
    if (connection == nullptr) {
      // The client went with the connection it was made on.
      const ErrorPtr closed(
          g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the system bus connection closed"));
      fail(*closed);
      return;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    clientPath = path;
    clientEpoch = epoch;
    subscription = g_dbus_connection_signal_subscribe(
        connection, service, clientInterface, "LocationUpdated", clientPath.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &GeoClueSession::onLocationUpdated,
        std::make_unique<std::weak_ptr<GeoClueSession>>(weak_from_this()).release(),
        &GeoClueSession::dropWeak);
    setClientProperty(connection, "DesktopId", g_variant_new_string(desktopId));
    if (wanted) startClient();
  }

  void setClientProperty(GDBusConnection* connection, const char* name, GVariant* value) {
    // Sent ahead of Start on the same connection, so GeoClue has it before it starts.
    GeoClueBus::send(connection, clientPath, propertiesInterface, "Set",
                     g_variant_new("(ssv)", clientInterface, name, value));
  }

  void startClient() {
    ErrorPtr error;
    GDBusConnection* connection = bus->connection(error);
    if (connection == nullptr) {
      fail(*error);
      return;
    }
    setClientProperty(connection, "RequestedAccuracyLevel", g_variant_new_uint32(wantedLevel));
    started = true;
    bus->call(connection, cancellable.get(), clientPath, clientInterface, "Start", nullptr, -1,
                [self = shared_from_this()](GVariant*, const GError* refused) {
                  self->onStarted(refused);
                });
  }

  void onStarted(const GError* failure) {
    if (failure != nullptr) {
      fail(*failure);
      return;
    }
    if (!wanted) return;
    // A client started again may already hold a location it will not announce anew.
    ErrorPtr error;
    GDBusConnection* connection = bus->connection(error);
    if (connection == nullptr) return;
    bus->call(connection, cancellable.get(), clientPath, propertiesInterface, "Get",
                g_variant_new("(ss)", clientInterface, "Location"), -1,
                [self = shared_from_this()](GVariant* reply, const GError* missing) {
                  if (missing != nullptr) return;
                  GVariant* boxed = nullptr;
                  g_variant_get(reply, "(v)", &boxed);
                  const VariantPtr value(boxed);
                  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
                    self->fetchLocation(g_variant_get_string(value.get(), nullptr));
                  }
                });
  }

  static void onLocationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
    const std::shared_ptr<GeoClueSession> self =
        static_cast<std::weak_ptr<GeoClueSession>*>(data)->lock();
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
    const gchar* newer = nullptr;
    g_variant_get(parameters, "(&o&o)", nullptr, &newer);
    self->fetchLocation(newer);
  }

  static void dropWeak(gpointer data) {
    const std::unique_ptr<std::weak_ptr<GeoClueSession>> owned(
        static_cast<std::weak_ptr<GeoClueSession>*>(data));
  }

  void fetchLocation(const std::string& path) {
    if (!wanted || !started || path == "/") return;
    ErrorPtr error;
    GDBusConnection* connection = bus->connection(error);
    if (connection == nullptr) return;
    bus->call(connection, cancellable.get(), path, propertiesInterface, "GetAll",
                g_variant_new("(s)", locationInterface), -1,
                [self = shared_from_this(), request = wantedGeneration](GVariant* reply,
                                                                         const GError* gone) {
                  // A location object lives a few seconds after the next replaces it; one
                  // that is already gone is simply passed over.
                  if (gone != nullptr) return;
                  GVariant* properties = g_variant_get_child_value(reply, 0);
                  const VariantPtr owned(properties);
                  self->deliver(request, std::vector<LocationFix>{geoclueFix(properties)});
                });
  }
};

class GeoClueLocationManager final : public LocationManager {
 public:
  explicit GeoClueLocationManager(std::shared_ptr<GeoClueSession> session,
                                  std::weak_ptr<LocationManagerDelegate> delegate)
      : session_(std::move(session)) {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->delegate = std::move(delegate);
    session_->noteStatus(status);  // CoreLocation reports the status of every new manager
  }

  ~GeoClueLocationManager() override {
    std::lock_guard<std::mutex> hold(session_->lock);
    ++session_->generation;
    session_->mode = GeoClueSession::Mode::idle;
    session_->delegate.reset();
    session_->onWorker([](GeoClueSession& s) { s.tearDown(); });
  }

  GeoClueLocationManager(const GeoClueLocationManager&) = delete;
  GeoClueLocationManager& operator=(const GeoClueLocationManager&) = delete;

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override {
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->delegate = std::move(delegate);
  }

  void setDesiredAccuracy(double metres) override {
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->desiredAccuracy = metres;
  }

  double desiredAccuracy() const override {
    std::lock_guard<std::mutex> hold(session_->lock);
    return session_->desiredAccuracy;
  }

  LocationAuthorizationStatus authorizationStatus() override {
    return effectiveStatus(*session_->authorization);
  }

  void requestLocation() override {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->noteStatus(status);
    if (session_->mode != GeoClueSession::Mode::idle) return;  // the request in progress answers
    session_->mode = GeoClueSession::Mode::single;
    begin(status);
  }

  void startUpdatingLocation() override {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->noteStatus(status);
    if (session_->mode == GeoClueSession::Mode::continuous) return;
    session_->mode = GeoClueSession::Mode::continuous;  // a single-fix request merges in
    begin(status);
  }

  void stopUpdatingLocation() override {
    std::lock_guard<std::mutex> hold(session_->lock);
    session_->unwant();
  }

 private:
  // With the lock held.
  void begin(LocationAuthorizationStatus status) {
    if (authorized(status)) {
      session_->want();
      return;
    }
    const std::uint64_t request = ++session_->generation;
    session_->deliver(request, LocationError{location_error::denied,
                                             locationErrorDescription(location_error::denied)});
  }

  std::shared_ptr<GeoClueSession> session_;
};

}  // namespace

GeoClueLocationManagerFactory::GeoClueLocationManagerFactory(
    std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<LocationAuthorization> authorization)
    : mainQueue_(std::move(mainQueue)), authorization_(std::move(authorization)) {}

GeoClueLocationManagerFactory::~GeoClueLocationManagerFactory() = default;

std::shared_ptr<GeoClueBus> GeoClueLocationManagerFactory::bus() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!bus_) bus_ = std::make_shared<GeoClueBus>();
  return bus_;
}

bool GeoClueLocationManagerFactory::locationServicesEnabled() {
  return authorization_->servicesEnabled();
}

std::unique_ptr<LocationManager> GeoClueLocationManagerFactory::makeManager(
    std::weak_ptr<LocationManagerDelegate> delegate) {
  const std::shared_ptr<GeoClueBus> owner = bus();
  auto session = std::make_shared<GeoClueSession>(mainQueue_, authorization_, owner);
  owner->worker.invoke(
      [owner = owner.get(), cancellable = session->cancellable] { owner->track(cancellable); });
  return std::make_unique<GeoClueLocationManager>(std::move(session), std::move(delegate));
}

bool GeoClueLocationManagerFactory::reachable() {
  const std::shared_ptr<GeoClueBus> owner = bus();
  OneShot<bool> answer;
  owner->worker.invoke([owner = owner.get(), answer] { answer.resume(owner->serviceReachable()); });
  // Two questions of a bounded time each; past that the bus is as good as absent.
  return answer.waitFor(std::chrono::milliseconds(3 * geoclueProbeMilliseconds)).value_or(false);
}

}  // namespace mirl
