#pragma once

#include <glib.h>

namespace velvane::testing {

// Quits `loop` from inside `context`, the context it runs on: a quit sent
// before the loop has started running is not lost.
inline void quit_from_its_context(GMainContext* context, GMainLoop* loop) {
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
}

}  // namespace velvane::testing
