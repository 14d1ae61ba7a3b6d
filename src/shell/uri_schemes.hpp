#pragma once
// The two schemes the pages load from: app:// serves the embedded interface
// files, asset:// the local pictures the scope admits.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace tovanel {

// Answers `request` with `body` and the pages' security headers.
void respond(WebKitURISchemeRequest* request, int status, std::string body, std::string_view type);

// WebKit's handlers; `data` is the GtkShell::Impl.
void on_app_request(WebKitURISchemeRequest* request, gpointer data);
void on_asset_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace tovanel
