/*
 * Answers the pages' requests on the application's own URI scheme. on_app_request hands the
 * command path to the shell's receive_command and looks up other paths among the embedded UI
 * files; respond turns the outcome, errors included, into a WebKit response with its headers.
 */
#include <libsoup/soup.h>

#include "bridge/embedded_files.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/uri_schemes.hpp"

namespace tovanel {
namespace {

// Also sent as a header; index.html carries the same policy.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: data:; style-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

}  // namespace

void respond(WebKitURISchemeRequest* request, int status, std::string body, std::string_view type) {
  // g_bytes_new copies the body, and the stream keeps its own reference to that copy, so both can
  // go before WebKit has read the response.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  // A string_view need not end in a null character, which the C calls below rely on.
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces the response's own, the type included.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Checked before the file lookup, so an embedded file of the same path would never be served.
  // The reply is left to receive_command.
  if (path && std::string_view(path) == kCommandPath) {
    impl->receive_command(request);
    return;
  }
  auto served = serve_embedded(impl->context.ui_files, path ? path : "/");
  if (!served) {
    // Any failure other than a missing file is answered as 500.
    const bool missing = served.error() == ServeError::NotFound;
    respond(request, missing ? 404 : 500, missing ? "not found" : "corrupt file", "text/plain");
    return;
  }
  respond(request, 200, std::move(served->body), served->mime_type);
}

}  // namespace tovanel
