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
  Outcome result;
  platform::ApplicationBuilder builder;
  builder.setup([&](platform::Application& app) -> Outcome {
    // A window that cannot be built ends the process: nothing would end the loop.
    if (auto built = build(app); !built) return built.error();
    if (WebKitWebView* view = web_view_of_window(title)) {
      PageProbe probe(view);
      body(probe);
    } else {
      result = Error{"no window titled " + title};
    }
    // Only the windows holding a web view: GTK owns its other top-levels
    // (tooltips) and keeps using them.
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
      if (child && WEBKIT_IS_WEB_VIEW(child)) gtk_widget_destroy(GTK_WIDGET(l->data));
    }
    g_list_free(windows);
    return {};
  });
  auto app = builder.build(std::move(*context));
  if (!app) return app.error();
  (*app)->run([](platform::RunEvent) {});
  return result;
}

void prepare_engine_environment(const std::string& home) {
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

}  // namespace velvane::testing
