#include <gio/gunixinputstream.h>

#include <memory>
#include <optional>

#include "bridge/embedded_files.hpp"
#include "bridge/local_file_scope.hpp"
#include "common/result.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/uri_schemes.hpp"

namespace tovanel {
namespace {

// One local-file request while its file is opened elsewhere. The reference is
// dropped where the last holder lets go: on the main loop, or in the shell's
// destructor for a request it never got to.
struct PendingAsset {
  explicit PendingAsset(WebKitURISchemeRequest* request)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
  ~PendingAsset() { g_object_unref(request); }
  PendingAsset(const PendingAsset&) = delete;
  PendingAsset& operator=(const PendingAsset&) = delete;
  WebKitURISchemeRequest* request;
};

// What the worker found for a request: the checked file, and a smaller copy
// of it when the address asked for one and there was one to make.
struct ServedAsset {
  Result<OpenedLocalFile, std::string> opened;
  std::optional<OpenedLocalFile> copy;
};

void finish_asset_request(WebKitURISchemeRequest* request, ServedAsset served) {
  if (!served.opened) {
    respond(request, 403, "refused: " + served.opened.error(), "text/plain");
    return;
  }
  OpenedLocalFile& file = served.copy ? *served.copy : *served.opened;
  // The very descriptor that was checked, or its copy's; GIO reads it on a
  // thread of its own.
  GObjectPtr<GInputStream> stream(g_unix_input_stream_new(file.fd.release(), TRUE));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(file.size)));
  const std::string type(mime_type_for(file.path.filename().string()));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Opening may wait on the disk and the scope may read the database: the main
  // loop only hands the request on and answers it.
  impl->file_openers.submit([pending = std::make_shared<PendingAsset>(request),
                             uri = std::string(uri ? uri : ""), &scope = impl->scope,
                             alive = impl->alive]() mutable {
    auto path = local_file_path_from_url(uri);
    auto served = std::make_shared<ServedAsset>(
        ServedAsset{path ? open_local_file(*path, scope)
                         : Result<OpenedLocalFile, std::string>(std::unexpected(path.error())),
                    std::nullopt});
    if (served->opened) served->copy = local_file_cover_copy(*served->opened, uri);
    post_to_main([pending = std::move(pending), served, alive] {
      if (alive->load()) finish_asset_request(pending->request, std::move(*served));
    });
  });
}

}  // namespace tovanel
