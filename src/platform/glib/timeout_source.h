#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace velvane::platform {

// One pending call on the default main context after a delay or when idle; removed when
// cancelled, replaced or destroyed, so it never outlives its owner.
class TimeoutSource {
 public:
  TimeoutSource() = default;
  TimeoutSource(const TimeoutSource&) = delete;
  TimeoutSource& operator=(const TimeoutSource&) = delete;
  ~TimeoutSource() { cancel(); }

  bool pending() const { return id_ != 0; }

  void start(std::chrono::milliseconds delay, std::function<void()> fire) {
    cancel();
    fire_ = std::move(fire);
    id_ = g_timeout_add(static_cast<guint>(delay.count()), &TimeoutSource::on_timeout, this);
  }

  // Once the main loop has nothing more urgent: no input, drawing or I/O pending.
  void start_when_idle(std::function<void()> fire) {
    cancel();
    fire_ = std::move(fire);
    id_ = g_idle_add_full(G_PRIORITY_LOW, &TimeoutSource::on_timeout, this, nullptr);
  }

  void cancel() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }

 private:
  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<TimeoutSource*>(data);
    self->id_ = 0;
    auto fire = std::move(self->fire_);
    fire();  // may start the source again
    return G_SOURCE_REMOVE;
  }

  guint id_ = 0;
  std::function<void()> fire_;
};

}  // namespace velvane::platform
