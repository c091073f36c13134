// A thread of its own that iterates a private GLib main context, for backends built on GDBus.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mirl {

// The context is the thread-default one of the worker thread, so asynchronous GDBus calls and
// signal subscriptions made from work run here deliver their callbacks here too, never on the
// main thread. Work runs one item at a time, in the order it was handed over.
class GlibWorker {
 public:
  GlibWorker();
  // Runs the work already handed over, then stops the thread and waits for it.
  ~GlibWorker();
  GlibWorker(const GlibWorker&) = delete;
  GlibWorker& operator=(const GlibWorker&) = delete;

  void invoke(std::function<void()> work);
  // The context the worker iterates; for nested iterations from work running on it.
  GMainContext* context() const { return context_; }
  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  static gboolean drainQueued(gpointer self);
  void serve();

  GMainContext* context_;
  GMainLoop* loop_;
  std::mutex lock_;
  std::deque<std::function<void()>> queued_;
  std::thread thread_;
};

}  // namespace mirl
