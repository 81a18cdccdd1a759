#include "platform/web_origin.h"

#include <glib.h>

#include <map>
#include <memory>

#include "platform/gobject_ptr.h"

namespace velvane::platform {

namespace {

// Ports that an origin leaves out, by scheme.
int default_port(const std::string& scheme) {
  static const std::map<std::string, int> ports = {
      {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};
  const auto it = ports.find(scheme);
  return it == ports.end() ? -1 : it->second;
}

std::string ascii_lower(const char* text) {
  GCharPtr lower(g_ascii_strdown(text, -1));
  return lower.get();
}

}  // namespace

std::string web_origin(std::string_view address) {
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_ENCODED, nullptr), g_uri_unref);
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get())) return "null";
  const std::string scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  std::string host = ascii_lower(g_uri_get_host(uri.get()));
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string origin = scheme + "://" + host;
  const int port = g_uri_get_port(uri.get());
  if (port != -1 && port != default_port(scheme)) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace velvane::platform
