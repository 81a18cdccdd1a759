/*
 * Builds a web context whose site data, cache and cookies live under the user's own data and cache
 * directories, so that they outlast the process.
 */
#include "platform/site_data.h"

namespace velvane::platform {

GObjectPtr<WebKitWebContext> make_persistent_web_context(const std::string& program_name) {
  char* data_dir = g_build_filename(g_get_user_data_dir(), program_name.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), program_name.c_str(), nullptr);
  char* cookie_file = g_build_filename(data_dir, "cookies.sqlite", nullptr);
  // The directory must exist before the cookie database is created in it; mode 0700 keeps other
  // users out.
  g_mkdir_with_parents(data_dir, 0700);

  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file,
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));

  // Freed only after the calls above have read them.
  g_free(cookie_file);
  g_free(cache_dir);
  g_free(data_dir);
  return context;
}

}  // namespace velvane::platform
