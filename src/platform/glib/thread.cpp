/*
 * Runs a function on a joinable pthread whose stack size the caller picks, blocking until it
 * returns.
 */
#include "platform/glib/thread.h"

#include <pthread.h>

#include <cstring>

namespace velvane::platform {

namespace {

void* thread_main(void* data) {
  (*static_cast<std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

Outcome run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Error{std::strerror(rc)};
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // The thread borrows work by address; the join below keeps this frame alive until it has
  // finished.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{std::strerror(rc)};
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velvane::platform
