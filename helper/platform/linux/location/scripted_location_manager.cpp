#include "platform/linux/location/scripted_location_manager.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/location/effective_authorization.h"
#include "platform/linux/location/location_script.h"

namespace mirl {

namespace {

ScriptedAnswer deniedAnswer() {
  ScriptedAnswer answer;
  answer.kind = ScriptedAnswer::Kind::error;
  answer.error = {location_error::denied, locationErrorDescription(location_error::denied)};
  return answer;
}

bool isDenied(const ScriptedAnswer& answer) {
  return answer.kind == ScriptedAnswer::Kind::error &&
         answer.error.code == location_error::denied;
}

// Everything a manager knows, shared with the steps it has queued. Those hold it weakly, so
// releasing the manager ends them; the lock covers the destructor, which may run on any thread.
struct Playback {
  enum class Mode { idle, single, continuous };

  std::shared_ptr<MainQueue> mainQueue;
  std::filesystem::path scriptFile;
  std::shared_ptr<LocationAuthorization> authorization;

  std::mutex lock;
  std::weak_ptr<LocationManagerDelegate> delegate;
  double desiredAccuracy = location_accuracy::best;
  std::optional<LocationScript> script;  // read on the first request
  std::size_t next = 0;                  // the answer the next request takes
  Mode mode = Mode::idle;
  std::optional<MainQueue::TimerId> timer;  // the delivery waiting on the queue
  std::uint64_t generation = 0;             // moves on whenever queued deliveries become void
  std::optional<LocationAuthorizationStatus> reported;
};

// The steps below run with the playback's lock held, except deliver, which takes it.

const LocationScript& loadedScript(Playback& p) {
  if (!p.script) p.script = loadLocationScript(p.scriptFile);
  return *p.script;
}

void voidPending(Playback& p) {
  ++p.generation;
  if (p.timer) p.mainQueue->cancel(*p.timer);
  p.timer.reset();
}

// Tells the delegate, on the queue, when the status differs from the one it last heard.
void noteStatus(const std::shared_ptr<Playback>& playback, LocationAuthorizationStatus status) {
  if (playback->reported == status) return;
  playback->reported = status;
  playback->mainQueue->post([weak = std::weak_ptr<Playback>(playback), status] {
    const std::shared_ptr<Playback> p = weak.lock();
    if (!p) return;
    std::unique_lock<std::mutex> hold(p->lock);
    const std::shared_ptr<LocationManagerDelegate> delegate = p->delegate.lock();
    hold.unlock();
    if (delegate) delegate->didChangeAuthorization(status);
  });
}

void deliver(const std::weak_ptr<Playback>& weak, std::uint64_t generation,
             const ScriptedAnswer& answer);

void schedule(const std::shared_ptr<Playback>& playback, ScriptedAnswer answer) {
  const std::chrono::milliseconds delay = answer.delay;
  playback->timer = playback->mainQueue->postAfter(
      delay, [weak = std::weak_ptr<Playback>(playback), generation = playback->generation,
              answer = std::move(answer)] { deliver(weak, generation, answer); });
}

void scheduleNextUpdate(const std::shared_ptr<Playback>& playback) {
  const std::vector<ScriptedAnswer>& answers = loadedScript(*playback).answers;
  if (playback->next >= answers.size()) return;  // played out: silent until stopped
  const ScriptedAnswer& answer = answers[playback->next++];
  if (answer.kind != ScriptedAnswer::Kind::silence) schedule(playback, answer);
}

std::vector<LocationFix> deliveredFixes(const ScriptedAnswer& answer) {
  const Instant deliveredAt = now();
  std::vector<LocationFix> fixes;
  fixes.reserve(answer.fixes.size());
  for (const ScriptedFix& scripted : answer.fixes) {
    fixes.push_back(scripted.fix);
    if (scripted.stampedOnDelivery) fixes.back().timestamp = deliveredAt;
  }
  return fixes;
}

void deliver(const std::weak_ptr<Playback>& weak, std::uint64_t generation,
             const ScriptedAnswer& answer) {
  const std::shared_ptr<Playback> p = weak.lock();
  if (!p) return;
  std::unique_lock<std::mutex> hold(p->lock);
  if (p->generation != generation) return;  // stopped, or the manager is going
  p->timer.reset();
  // A single fix is delivered once; updates end at a refusal, as CoreLocation's do.
  const bool updatesGoOn = p->mode == Playback::Mode::continuous && !isDenied(answer);
  if (!updatesGoOn) p->mode = Playback::Mode::idle;
  const std::shared_ptr<LocationManagerDelegate> delegate = p->delegate.lock();
  hold.unlock();
  if (delegate) {
    if (answer.kind == ScriptedAnswer::Kind::error) {
      delegate->didFailWithError(answer.error);
    } else {
      delegate->didUpdateLocations(deliveredFixes(answer));
    }
  }
  // The next update waits its whole delay after this delivery has been heard, unless the
  // delegate stopped the updates or released the manager while it was being told.
  hold.lock();
  if (updatesGoOn && p->generation == generation) scheduleNextUpdate(p);
}

class ScriptedLocationManager final : public LocationManager {
 public:
  ScriptedLocationManager(std::shared_ptr<Playback> playback,
                          std::weak_ptr<LocationManagerDelegate> delegate)
      : playback_(std::move(playback)) {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(playback_->lock);
    playback_->delegate = std::move(delegate);
    noteStatus(playback_, status);  // CoreLocation reports the status of every new manager
  }

  ~ScriptedLocationManager() override {
    std::lock_guard<std::mutex> hold(playback_->lock);
    voidPending(*playback_);
  }

  ScriptedLocationManager(const ScriptedLocationManager&) = delete;
  ScriptedLocationManager& operator=(const ScriptedLocationManager&) = delete;

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override {
    std::lock_guard<std::mutex> hold(playback_->lock);
    playback_->delegate = std::move(delegate);
  }

  void setDesiredAccuracy(double metres) override {
    std::lock_guard<std::mutex> hold(playback_->lock);
    playback_->desiredAccuracy = metres;
  }

  double desiredAccuracy() const override {
    std::lock_guard<std::mutex> hold(playback_->lock);
    return playback_->desiredAccuracy;
  }

  LocationAuthorizationStatus authorizationStatus() override {
    return effectiveStatus(*playback_->authorization);
  }

  void requestLocation() override {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(playback_->lock);
    Playback& p = *playback_;
    noteStatus(playback_, status);
    if (p.mode != Playback::Mode::idle) return;  // the request in progress answers
    p.mode = Playback::Mode::single;
    if (!authorized(status)) {
      schedule(playback_, deniedAnswer());
      return;
    }
    const std::vector<ScriptedAnswer>& answers = loadedScript(p).answers;
    if (answers.empty()) return;  // in progress for good: nothing ever comes
    const ScriptedAnswer& answer = answers[std::min(p.next, answers.size() - 1)];
    p.next = std::min(p.next + 1, answers.size());
    if (answer.kind != ScriptedAnswer::Kind::silence) schedule(playback_, answer);
  }

  void startUpdatingLocation() override {
    const LocationAuthorizationStatus status = authorizationStatus();
    std::lock_guard<std::mutex> hold(playback_->lock);
    noteStatus(playback_, status);
    if (playback_->mode == Playback::Mode::continuous) return;
    voidPending(*playback_);  // a single-fix request in progress merges into the updates
    playback_->mode = Playback::Mode::continuous;
    if (!authorized(status)) {
      schedule(playback_, deniedAnswer());
      return;
    }
    scheduleNextUpdate(playback_);
  }

  void stopUpdatingLocation() override {
    std::lock_guard<std::mutex> hold(playback_->lock);
    voidPending(*playback_);
    playback_->mode = Playback::Mode::idle;
  }

 private:
  std::shared_ptr<Playback> playback_;
};

}  // namespace

ScriptedLocationManagerFactory::ScriptedLocationManagerFactory(
    std::filesystem::path scriptFile, std::shared_ptr<MainQueue> mainQueue,
    std::shared_ptr<LocationAuthorization> authorization)
    : scriptFile_(std::move(scriptFile)),
      mainQueue_(std::move(mainQueue)),
      authorization_(std::move(authorization)) {}

bool ScriptedLocationManagerFactory::locationServicesEnabled() {
  return authorization_->servicesEnabled();
}

std::unique_ptr<LocationManager> ScriptedLocationManagerFactory::makeManager(
    std::weak_ptr<LocationManagerDelegate> delegate) {
  auto playback = std::make_shared<Playback>();
  playback->mainQueue = mainQueue_;
  playback->scriptFile = scriptFile_;
  playback->authorization = authorization_;
  return std::make_unique<ScriptedLocationManager>(std::move(playback), std::move(delegate));
}

}  // namespace mirl
