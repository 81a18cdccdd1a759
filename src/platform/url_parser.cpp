/*
 * Splits an address with GLib's URI parser into a lower-cased scheme and host plus the whole
 * address as text, or hands back the parser's message.
 */
#include "platform/url_parser.h"

#include <glib.h>

#include <memory>
#include <string>

#include "platform/gobject_ptr.h"

namespace velvane::platform {

namespace {

// A null text, such as the host of a mailto: address, becomes an empty string.
std::string lower_ascii(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  const std::string owned(text);
  GError* raw_error = nullptr;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(
      g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &raw_error), g_uri_unref);
  // Set only when parsing failed, so the message is read only if uri is null.
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, g_error_free);
  if (!uri) return Error{error->message};

  Url url;
  url.scheme = lower_ascii(g_uri_get_scheme(uri.get()));
  url.host = lower_ascii(g_uri_get_host(uri.get()));
  url.text = GCharPtr(g_uri_to_string(uri.get())).get();
  return url;
}

}  // namespace velvane::platform
