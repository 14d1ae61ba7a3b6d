// The web context every window's view shares: its data folders, the two
// schemes, and the WebDriver session of --automation runs.
#include <memory>

#include "bridge/local_file_scope.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/uri_schemes.hpp"

namespace tovanel {
namespace {

constexpr double kPageMemoryCheckSeconds = 300;

struct PressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  if (Window* main = impl->find("main")) {
    if (!main->view) impl->make_view(*main);
    return main->view;
  }
  if (!impl->create(impl->context.main_window)) return nullptr;
  return impl->find("main")->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->context.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(impl->context.version.major),
                                      impl->context.version.minor, impl->context.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), impl);
}

}  // namespace

void GtkShell::Impl::set_up_context() {
  const auto data = options.profile_folder / "data";
  const auto cache = options.profile_folder / "cache";
  GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
  // The page's process measures its own footprint by reading the whole of
  // /proc/self/smaps, some 60 ms of CPU each time; at WebKit's 30 s that was
  // most of what a shown, idle page cost. Its memory limit still holds, found
  // out a few minutes later.
  const std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree> pressure(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kPageMemoryCheckSeconds);
  web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                manager.get(), "memory-pressure-settings",
                                                pressure.get(), nullptr));
  // One local page at a time: no back-forward cache, a small memory cache,
  // and no web process kept warm once its view is gone.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, "app", &on_app_request, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, std::string(kLocalFileScheme).c_str(),
                                         &on_asset_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

}  // namespace tovanel
