#include "platform/web/popup_window.h"

namespace velvane::platform {

std::string outside_popups_only(std::string_view script) {
  // The line break keeps a trailing line comment from swallowing the brace.
  return "if ('fullscreenEnabled' in Document.prototype) {\n" + std::string(script) + "\n}";
}

void add_script_outside_popups(WebKitUserContentManager* manager, std::string_view source,
                               WebKitUserContentInjectedFrames frames, const char* world) {
  const std::string text = outside_popups_only(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

PopupWindow::PopupWindow(WebKitWebView* opener, const Url& url,
                         std::function<void(PopupWindow*)> destroyed)
    : destroyed_(std::move(destroyed)) {
  // An empty content manager and settings of its own; the settings are
  // honoured where the content manager is not (see outside_popups_only).
  auto scripts = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                       "user-content-manager", scripts.get(), nullptr));
  webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view_), FALSE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), url.text.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 500, 650);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  connections_.push_back(connect_signal(view_, "close", G_CALLBACK(on_close), this));
  connections_.push_back(connect_signal(window_, "destroy", G_CALLBACK(on_destroy), this));
  // Shown at once: the engine may never say the page is ready to show.
  gtk_widget_show_all(window_);
}

PopupWindow::~PopupWindow() {
  connections_.clear();
  if (window_) gtk_widget_destroy(window_);
}

void PopupWindow::on_close(WebKitWebView*, gpointer self) {
  gtk_widget_destroy(static_cast<PopupWindow*>(self)->window_);
}

void PopupWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<PopupWindow*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  auto destroyed = std::move(self->destroyed_);
  destroyed(self);  // deletes this object
}

}  // namespace velvane::platform
