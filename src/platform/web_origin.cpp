#include "platform/web_origin.h"

#include <glib.h>

#include <memory>

namespace velvane::platform {

std::string web_origin(std::string_view address) {
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(std::string(address).c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE),
                  nullptr),
      g_uri_unref);
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return "null";
  std::string host = g_uri_get_host(uri.get());
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = std::string(g_uri_get_scheme(uri.get())) + "://" + host;
  if (g_uri_get_port(uri.get()) != -1) origin += ":" + std::to_string(g_uri_get_port(uri.get()));
  return origin;
}

}  // namespace velvane::platform
