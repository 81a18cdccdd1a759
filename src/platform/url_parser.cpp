#include "platform/url_parser.h"

#include <glib.h>

#include <string>

namespace velvane::platform {

namespace {

std::string lower_ascii(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  const std::string owned(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    Error failure{error->message};
    g_error_free(error);
    return failure;
  }
  Url url;
  url.scheme = lower_ascii(g_uri_get_scheme(uri));
  url.host = lower_ascii(g_uri_get_host(uri));
  char* serialised = g_uri_to_string(uri);
  url.text = serialised;
  g_free(serialised);
  g_uri_unref(uri);
  return url;
}

}  // namespace velvane::platform
