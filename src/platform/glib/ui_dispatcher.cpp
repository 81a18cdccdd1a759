/*
 * Hands work from other threads to the default main context as idle sources. A command is queued
 * and not waited for; a waiting call also puts a ticket in the shared set and sleeps until that
 * ticket leaves Queued. One mutex guards the stopped flag, the set and the ticket states, and
 * stop() settles whatever is still queued.
 */
#include "platform/glib/ui_dispatcher.h"

namespace velvane::platform {

struct UiDispatcher::Ticket {
  enum class State { Queued, Done, Cancelled };
  std::function<void()> work;
  State state = State::Queued;
};

// Queued closures hold their own shared_ptr to this, so it outlives the dispatcher while the
// context still has sources to run or free.
struct UiDispatcher::Shared {
  Shared() : context(g_main_context_ref(g_main_context_default())) {}
  ~Shared() { g_main_context_unref(context); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  GMainContext* context;
  std::mutex mutex;
  std::condition_variable settled;
  bool stopped = false;
  std::unordered_set<std::shared_ptr<Ticket>> waiting;
};

namespace {

struct Posted {
  std::function<void()> run;
};

gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->run();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

// Always queues, even when no thread owns the context yet (before the loop
// starts or after it ends): g_main_context_invoke would then run the work on
// the calling thread instead.
void invoke(GMainContext* context, std::function<void()> run) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{std::move(run)}, free_posted);
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace

UiDispatcher::UiDispatcher()
    : ui_thread_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {}

UiDispatcher::~UiDispatcher() { stop(); }

Error UiDispatcher::stopped_error() { return Error{"the event loop no longer runs"}; }

Outcome UiDispatcher::command(std::function<void()> work) {
  if (on_ui_thread()) {
    work();
    return {};
  }
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopped) return stopped_error();
  }
  invoke(shared_->context, [shared = shared_, work = std::move(work)] {
    {
      std::lock_guard lock(shared->mutex);
      // The stop may come between posting and this turn of the loop; the work is then dropped
      // although command() has already returned success.
      if (shared->stopped) return;
    }
    work();
  });
  return {};
}

bool UiDispatcher::post_and_wait(std::function<void()> work) {
  auto ticket = std::make_shared<Ticket>();
  ticket->work = std::move(work);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopped) return false;
    shared_->waiting.insert(ticket);
  }
  invoke(shared_->context, [shared = shared_, ticket] {
    {
      std::lock_guard lock(shared->mutex);
      // After a cancel the waiter may have returned, and work can refer to variables on its stack,
      // so it must not run.
      if (ticket->state != Ticket::State::Queued) return;
    }
    ticket->work();  // the waiter is blocked until the state below changes
    std::lock_guard lock(shared->mutex);
    ticket->state = Ticket::State::Done;
    shared->waiting.erase(ticket);
    shared->settled.notify_all();
  });

  std::unique_lock lock(shared_->mutex);
  // The predicate covers a ticket settled before the wait begins, and wake-ups meant for other
  // tickets, since notify_all rouses every waiter.
  shared_->settled.wait(lock, [&] { return ticket->state != Ticket::State::Queued; });
  return ticket->state == Ticket::State::Done;
}

void UiDispatcher::stop() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopped = true;
  for (const auto& ticket : shared_->waiting) ticket->state = Ticket::State::Cancelled;
  shared_->waiting.clear();
  shared_->settled.notify_all();
}

}  // namespace velvane::platform
