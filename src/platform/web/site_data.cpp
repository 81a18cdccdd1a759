/*
 * Builds a web context from the bottom up: directories named after the program, a data manager
 * over them, cookie storage in that manager, then the context itself. The sandbox choice comes
 * last, while the context has not yet been handed to a caller that could start a process in it.
 */
#include "platform/web/site_data.h"

#include "platform/web/web_sandbox.h"

namespace velvane::platform {

GObjectPtr<WebKitWebContext> make_persistent_web_context(
    const std::string& program_name, const std::shared_future<Outcome>& sandbox_check) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), program_name.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), program_name.c_str(), nullptr));
  GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  // Mode 0700 applies only to directories created here; an existing one keeps its mode.
  g_mkdir_with_parents(data_dir.get(), 0700);

  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  confine_web_processes(context.get(), sandbox_check);
  return context;
}

}  // namespace velvane::platform
