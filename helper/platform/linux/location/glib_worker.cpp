#include "platform/linux/location/glib_worker.h"

#include <utility>

namespace mirl {

GlibWorker::GlibWorker()
    : context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      thread_([this] { serve(); }) {}

GlibWorker::~GlibWorker() {
  // Queued after every earlier piece of work, so those still run first.
  invoke([this] { g_main_loop_quit(loop_); });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void GlibWorker::serve() {
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

void GlibWorker::invoke(std::function<void()> work) {
  std::lock_guard<std::mutex> hold(lock_);
  queued_.push_back(std::move(work));
  if (queued_.size() > 1) return;  // a drain is already on its way
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, &GlibWorker::drainQueued, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}

gboolean GlibWorker::drainQueued(gpointer self) {
  auto& worker = *static_cast<GlibWorker*>(self);
  std::unique_lock<std::mutex> hold(worker.lock_);
  while (!worker.queued_.empty()) {
    std::function<void()> work = std::move(worker.queued_.front());
    hold.unlock();
    work();
    // Popped only now, so work handed over meanwhile found the queue busy and left the
    // draining to this source.
    hold.lock();
    worker.queued_.pop_front();
  }
  return G_SOURCE_REMOVE;
}

}  // namespace mirl
