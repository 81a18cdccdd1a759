/*
 * Checks that a callable runs to its end on a separate thread with the requested stack size, and
 * that a size the system refuses gives an error instead of a run.
 */
#include "platform/glib/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace velvane::platform {
namespace {

TEST(RunOnThreadWithStack, RunsOnAnotherThreadWithThatStackAndWaits) {
  std::size_t stack = 0;
  std::thread::id ran_on;
  // The locals are captured by reference and read without a join, which is sound only because the
  // call returns after the callable has finished.
  auto started = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    ran_on = std::this_thread::get_id();
  });
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

TEST(RunOnThreadWithStack, AnImpossibleStackIsAnErrorWithTheSystemsText) {
  bool ran = false;
  // One byte is below the smallest stack pthreads accept, which is reported as EINVAL.
  auto started = run_on_thread_with_stack(1, [&] { ran = true; });
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().message, "Invalid argument");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velvane::platform
