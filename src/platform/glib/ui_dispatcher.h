#pragma once

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "core/result.h"

namespace velvane::platform {

// Runs work on the UI thread's main context. On the UI thread work runs at
// once; from another thread commands are posted and queries wait for the
// answer. Once stopped (the loop has ended), posts fail and every query that
// is still waiting is answered with an error, so no caller is left blocked.
class UiDispatcher {
 public:
  // Binds to the calling thread and the default main context.
  UiDispatcher();
  ~UiDispatcher();
  UiDispatcher(const UiDispatcher&) = delete;
  UiDispatcher& operator=(const UiDispatcher&) = delete;

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  Outcome command(std::function<void()> work);

  template <class T>
  Result<T> query(const std::function<Result<T>()>& work) {
    if (on_ui_thread()) return work();
    std::optional<Result<T>> answer;
    if (!post_and_wait([&] { answer.emplace(work()); })) return stopped_error();
    return std::move(*answer);
  }

  // Called once the loop has ended; fails what is still queued.
  void stop();

 private:
  struct Ticket;
  struct Shared;

  // Returns true when `work` ran on the UI thread, false when it never will.
  bool post_and_wait(std::function<void()> work);
  static Error stopped_error();

  std::thread::id ui_thread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace velvane::platform
