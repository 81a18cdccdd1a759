/*
 * Exercises a dispatcher that brings work from other threads to the UI thread, a role the test
 * thread plays by iterating GLib's default main context. A command is posted without waiting for
 * it to run, while a query blocks its caller until an answer comes back. Whoever waits for a
 * worker that is inside a query must therefore keep iterating the context, or stop the dispatcher.
 */
#include "platform/glib/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace velvane::platform {
namespace {

// Iterates the default context (this test thread is the UI thread) until
// `done` holds.
template <class Pred>
void pump_until(Pred done) {
  while (!done()) g_main_context_iteration(nullptr, FALSE);
}

TEST(UiDispatcher, OnTheUiThreadWorkRunsAtOnce) {
  UiDispatcher ui;
  bool ran = false;
  // Nothing iterates the context in this test, so work that was merely queued would leave ran
  // false, and a queued query would hang.
  ASSERT_TRUE(ui.command([&] { ran = true; }).ok());
  EXPECT_TRUE(ran);
  auto answer = ui.query<int>([]() -> Result<int> { return 7; });
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, 7);
}

TEST(UiDispatcher, OtherThreadsPostCommandsInOrderAndWaitForQueries) {
  UiDispatcher ui;
  std::vector<int> order;
  std::thread::id ran_on;
  // launch::async forces a real thread; a deferred task would never become ready, and the pump
  // below would spin for ever.
  auto worker = std::async(std::launch::async, [&] {
    // i is captured by value because the command may run after the loop has moved on. The vector
    // needs no lock, as it is touched only on the test thread while the worker is running.
    for (int i = 0; i < 3; ++i) (void)ui.command([&order, i] { order.push_back(i); });
    return ui.query<int>([&]() -> Result<int> {
      ran_on = std::this_thread::get_id();
      return static_cast<int>(order.size());
    });
  });
  // Calling get() straight away would deadlock: the worker waits for its query, which runs only
  // when this thread iterates the context.
  pump_until([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  auto answer = worker.get();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, 3);  // the commands ran before the query
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(UiDispatcher, StoppingAnswersAWaitingQueryWithAnError) {
  UiDispatcher ui;
  std::atomic<bool> ran = false;
  auto worker = std::async(std::launch::async, [&] {
    return ui.query<int>([&]() -> Result<int> {
      ran = true;
      return 1;
    });
  });
  // Wait until the query is queued, then end the loop without running it.
  while (!g_main_context_pending(nullptr)) std::this_thread::yield();
  // Must come before get(), since no one iterates the context and only stopping releases the
  // worker.
  ui.stop();
  auto answer = worker.get();
  EXPECT_FALSE(answer.ok());
  // Drains what is still queued, so that a query left behind would run now and set ran.
  pump_until([] { return !g_main_context_pending(nullptr); });
  EXPECT_FALSE(ran);
}

TEST(UiDispatcher, AfterStopPostsFailAndNothingBlocks) {
  UiDispatcher ui;
  ui.stop();
  // Done from another thread, because work from the UI thread takes the direct path and is not
  // posted.
  auto outcome = std::async(std::launch::async, [&] {
    bool ran = false;
    Outcome posted = ui.command([&] { ran = true; });
    auto queried = ui.query<int>([]() -> Result<int> { return 1; });
    return !posted.ok() && !queried.ok() && !ran;
  });
  EXPECT_TRUE(outcome.get());
}

}  // namespace
}  // namespace velvane::platform
