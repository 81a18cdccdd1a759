#include "support/window_session.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "manifest/app_context.h"
#include "platform/gtk_application.h"

namespace velvane::testing {

Outcome run_window_session(const std::function<Outcome(platform::Application&)>& build,
                           const std::string& title, const std::function<void(PageProbe&)>& body) {
  auto context = build_app_context();
  if (!context) return context.error();
  struct Session {
    const std::string* title;
    const std::function<void(PageProbe&)>* body;
    Outcome result;
  } session{&title, &body, {}};
  platform::ApplicationBuilder builder;
  builder.setup([&](platform::Application& app) -> Outcome {
    // A window that cannot be built ends the process: nothing would end the loop.
    if (auto built = build(app); !built) return built.error();
    // The shell shows a window built here once the setup step has returned;
    // the body runs after that, with animation frames going.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Session*>(data);
          if (WebKitWebView* view = web_view_of_window(*s->title)) {
            PageProbe probe(view);
            (*s->body)(probe);
          } else {
            s->result = Error{"no window titled " + *s->title};
          }
          // Only the windows holding a web view: GTK owns its other
          // top-levels (tooltips) and keeps using them.
          GList* windows = gtk_window_list_toplevels();
          for (GList* l = windows; l; l = l->next) {
            if (web_view_inside(GTK_WIDGET(l->data))) gtk_widget_destroy(GTK_WIDGET(l->data));
          }
          g_list_free(windows);
          return G_SOURCE_REMOVE;
        },
        &session);
    return {};
  });
  auto app = builder.build(std::move(*context));
  if (!app) return app.error();
  (*app)->run([](platform::RunEvent) {});
  return session.result;
}

void prepare_engine_environment(const std::string& home) {
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

}  // namespace velvane::testing
