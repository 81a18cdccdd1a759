/*
 * Answers requests for the asset scheme from the assets embedded in the program. serve_assets
 * registers the handler on a web context; for each request the handler looks up the path and
 * finishes the request once, with either a not-found error or a stream over the asset's bytes. The
 * handler keeps no state between requests.
 */
#include "platform/web/asset_scheme.h"

#include <memory>
#include <optional>
#include <string>

#include "manifest/assets.h"
#include "platform/glib/gobject_ptr.h"

namespace velvane::platform {

namespace {

using UriPtr = FreeingPtr<GUri, g_uri_unref>;
using BytesPtr = FreeingPtr<GBytes, g_bytes_unref>;

std::optional<Asset> asset_for(const char* address) {
  UriPtr uri(g_uri_parse(address, G_URI_FLAGS_ENCODED_PATH, nullptr));
  if (!uri || g_strcmp0(g_uri_get_host(uri.get()), "localhost") != 0) return std::nullopt;
  return find_asset(g_uri_get_path(uri.get()));
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  std::optional<Asset> asset = asset_for(webkit_uri_scheme_request_get_uri(request));
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // Read before the move below, which leaves the asset's string with an unspecified length.
  const auto size = static_cast<gint64>(asset->bytes.size());
  // On the heap because the stream may be read after this function returns; dropping the last
  // reference to the bytes deletes it.
  auto* owned = new std::string(std::move(asset->bytes));
  BytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              std::string(asset->mime_type).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serve_assets(WebKitWebContext* context) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, nullptr, nullptr);
  // Module scripts are fetched in CORS mode, even from their own origin.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace velvane::platform
