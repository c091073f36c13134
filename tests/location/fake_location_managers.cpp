/*
 * Plays scripted answers back through a main queue. makeManager hands the shared record to a new
 * FakeManager; a request or a start goes through play, which picks an answer and queues it, and
 * deliver later passes it to the delegate. Stopping or destroying a manager raises its generation,
 * so that an answer queued earlier is dropped. There are two kinds of lock, one for the shared
 * record and one for each manager's state; they are never held together, and neither is held while
 * the delegate is called.
 */
#include "fake_location_managers.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mirl::test {

// Shared by the factory and its managers. mainQueue and answers are set while the factory is built
// and not changed afterwards, so play reads them without the lock; the other fields need it.
struct FakeLocationManagers::Shared {
  std::shared_ptr<MainQueue> mainQueue;
  std::vector<Answer> answers;
  mutable std::mutex lock;
  std::vector<Call> calls;
  double accuracy = location_accuracy::best;
  LocationAuthorizationStatus status = LocationAuthorizationStatus::authorizedWhenInUse;
  std::weak_ptr<LocationManagerDelegate> firstDelegate;

  LocationAuthorizationStatus currentStatus() const {
    std::lock_guard<std::mutex> hold(lock);
    return status;
  }

  void record(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back({what, std::this_thread::get_id(), Clock::now()});
  }
};

namespace {

using Shared = FakeLocationManagers::Shared;
using Answer = FakeLocationManagers::Answer;

// What one manager knows; the deliveries it queued hold it weakly and check its generation.
struct ManagerState {
  std::mutex lock;
  std::weak_ptr<LocationManagerDelegate> delegate;
  std::size_t requests = 0;
  std::uint64_t generation = 0;
  bool inProgress = false;  // a single-fix request or updates await their delivery
};

bool authorized(LocationAuthorizationStatus status) {
  return status == LocationAuthorizationStatus::authorizedAlways ||
         status == LocationAuthorizationStatus::authorizedWhenInUse;
}

Answer deniedAnswer() {
  Answer answer;
  answer.error = LocationError{location_error::denied, "The program may not use the location."};
  return answer;
}

class FakeManager final : public LocationManager {
 public:
  FakeManager(std::shared_ptr<Shared> shared, std::weak_ptr<LocationManagerDelegate> delegate)
      : shared_(std::move(shared)) {
    state_->delegate = std::move(delegate);
    shared_->record("make");
    // As CoreLocation does for every new manager, the status is told once, on the queue.
    shared_->mainQueue->post([weak = std::weak_ptr<ManagerState>(state_), status = shared_->currentStatus()] {
      const std::shared_ptr<ManagerState> state = weak.lock();
      if (!state) return;
      std::unique_lock<std::mutex> hold(state->lock);
      const std::shared_ptr<LocationManagerDelegate> delegate = state->delegate.lock();
      // Released before the call, because the delegate may call the manager back, for example to
      // stop it, and that takes the same mutex.
      hold.unlock();
      if (delegate) delegate->didChangeAuthorization(status);
    });
  }
  ~FakeManager() override {
    std::lock_guard<std::mutex> hold(state_->lock);
    // A delivery that already holds the state but still waits for its lock sees the new generation
    // and gives up; the weak pointer alone would not stop it.
    ++state_->generation;
  }

  void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) override {
    // Asked before the move below empties the pointer. A delegate that is already gone counts as
    // cleared too.
    shared_->record(delegate.expired() ? "clear-delegate" : "delegate");
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->delegate = std::move(delegate);
  }
  void setDesiredAccuracy(double metres) override {
    shared_->record("accuracy");
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->accuracy = metres;
  }
  double desiredAccuracy() const override {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->accuracy;
  }
  LocationAuthorizationStatus authorizationStatus() override { return shared_->currentStatus(); }

  void requestLocation() override {
    shared_->record("request");
    play();
  }
  // Starting updates delivers the next answer, as a request does.
  void startUpdatingLocation() override {
    shared_->record("start");
    play();
  }
  void stopUpdatingLocation() override {
    shared_->record("stop");
    std::lock_guard<std::mutex> hold(state_->lock);
    // A request queued at generation 0 is dropped once this makes it 1, while a request made after
    // the stop is queued with 1 and gets through.
    ++state_->generation;
    state_->inProgress = false;
  }

 private:
  // Schedules the next answer, unless a request is still in progress (asking again changes
  // nothing) or the script is silent. Without authorisation the answer is the denied error.
  void play() {
    const bool allowed = authorized(shared_->currentStatus());
    std::lock_guard<std::mutex> hold(state_->lock);
    // Leaves before the counter moves, so asking again uses up no answer.
    if (state_->inProgress) return;
    Answer answer = deniedAnswer();
    if (allowed) {
      if (shared_->answers.empty()) return;
      // With two answers, requests 0, 1 and 2 get answers 0, 1 and 1. The empty check above keeps
      // size() - 1 from wrapping round. A silent answer uses its turn as well but does not set
      // inProgress, so the next request moves on.
      const std::size_t n = std::min(state_->requests++, shared_->answers.size() - 1);
      answer = shared_->answers[n];
    }
    if (answer.silent) return;
    state_->inProgress = true;
    shared_->mainQueue->postAfter(
        answer.delay, [weak = std::weak_ptr<ManagerState>(state_),
                       generation = state_->generation, answer] { deliver(weak, generation, answer); });
  }

  static void deliver(const std::weak_ptr<ManagerState>& weak, std::uint64_t generation,
                      const Answer& answer) {
    const std::shared_ptr<ManagerState> state = weak.lock();
    if (!state) return;
    std::unique_lock<std::mutex> hold(state->lock);
    if (state->generation != generation) return;
    // Cleared before the delegate is called, so that it can ask again from inside the callback.
    state->inProgress = false;
    const std::shared_ptr<LocationManagerDelegate> delegate = state->delegate.lock();
    hold.unlock();
    if (!delegate) return;
    if (answer.error) {
      delegate->didFailWithError(*answer.error);
    } else {
      delegate->didUpdateLocations(answer.fixes);
    }
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ManagerState> state_ = std::make_shared<ManagerState>();
};

}  // namespace

Answer FakeLocationManagers::fixes(std::vector<LocationFix> fixes, std::chrono::milliseconds delay) {
  Answer answer;
  answer.delay = delay;
  answer.fixes = std::move(fixes);
  return answer;
}

Answer FakeLocationManagers::failure(int code, std::string description,
                                     std::chrono::milliseconds delay) {
  Answer answer;
  answer.delay = delay;
  answer.error = LocationError{code, std::move(description)};
  return answer;
}

Answer FakeLocationManagers::silence() {
  Answer answer;
  answer.silent = true;
  return answer;
}

FakeLocationManagers::FakeLocationManagers(std::shared_ptr<MainQueue> mainQueue,
                                           std::vector<Answer> answers)
    : shared_(std::make_shared<Shared>()) {
  shared_->mainQueue = std::move(mainQueue);
  shared_->answers = std::move(answers);
}

std::unique_ptr<LocationManager> FakeLocationManagers::makeManager(
    std::weak_ptr<LocationManagerDelegate> delegate) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    // While the stored delegate lives, later managers leave it in place; at the first call, or
    // once it is gone, the new one is taken.
    if (shared_->firstDelegate.expired()) shared_->firstDelegate = delegate;
  }
  return std::make_unique<FakeManager>(shared_, std::move(delegate));
}

std::vector<FakeLocationManagers::Call> FakeLocationManagers::calls() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->calls;
}

std::vector<FakeLocationManagers::Call> FakeLocationManagers::callsOf(const std::string& what) const {
  std::vector<Call> matching;
  for (const Call& call : calls()) {
    if (call.what == what) matching.push_back(call);
  }
  return matching;
}

void FakeLocationManagers::setStatus(LocationAuthorizationStatus status) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  // Requests made from now on see this; an answer already queued is delivered as it is, and no
  // delegate is told of the change.
  shared_->status = status;
}

double FakeLocationManagers::lastAccuracy() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  // The managers share this field, so it is the value set last by any of them, or best if none was
  // set.
  return shared_->accuracy;
}

std::weak_ptr<LocationManagerDelegate> FakeLocationManagers::firstDelegate() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->firstDelegate;
}

LocationFix fixAt(double latitude, double longitude, double horizontalAccuracy) {
  LocationFix fix;
  fix.latitude = latitude;
  fix.longitude = longitude;
  fix.horizontalAccuracy = horizontalAccuracy;
  fix.timestamp = now();
  return fix;
}

}  // namespace mirl::test
