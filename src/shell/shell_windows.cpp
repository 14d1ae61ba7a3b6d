// The shell's windows: each a GTK window holding one web view with the
// bridge script, found by its label.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "common/embedded_assets.hpp"
#include "common/result.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk_shell_impl.hpp"
#include "shell/navigation_policy.hpp"

namespace tovanel {
namespace {

constexpr const char* kShellKey = "tovanel-shell";

// A new document has none of the old one's listeners.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->listeners.clear();
    if (window->start_script) {
      webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(view),
                                                window->start_script.get());
      window->start_script.reset();
    }
  }
  if (event == WEBKIT_LOAD_FINISHED) window->page_loaded = true;
}

void load_page(Window& window) {
  window.page_loaded = false;
  webkit_web_view_load_uri(window.view, window.url.c_str());
}

// WebKit asks to close a view only for automation or a script-opened page.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  std::fprintf(stderr, "WebKit closed the view of window %s\n", window->label.c_str());
  gtk_widget_destroy(GTK_WIDGET(window->window));
}

// A page whose web process ended would stay blank: it is loaded again, as a
// fresh start loads it, in a new process. A page that loses its process again
// before it has loaded is left empty rather than started over and over.
// Said on standard error either way (it also ends a WebDriver session that
// drives the page).
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const char* why = "was ended by the program";
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) why = "crashed";
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = "exceeded its memory limit";
  const bool again = reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && window.page_loaded;
  std::fprintf(stderr, "The web process of window %s %s; %s\n", window.label.c_str(), why,
               again ? "its page is loaded again" : "its page stays empty");
  if (again) load_page(window);
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  std::fprintf(
      stderr, "The web process of window %s %s\n", static_cast<Window*>(data)->label.c_str(),
      webkit_web_view_get_is_web_process_responsive(view) ? "answers again" : "stopped answering");
}

// A page that names itself titles its window, so the title speaks the page's
// language; a page without a title leaves the window's own.
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  const gchar* title = webkit_web_view_get_title(view);
  if (title && *title) gtk_window_set_title(static_cast<Window*>(data)->window, title);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto& impl = *window->shell;
  if (impl.options.on_close_request && impl.options.on_close_request(window->label)) return TRUE;
  if (!window->listeners.listens(kCloseRequested)) return FALSE;
  // The page decides: it ends the window with "plugin:window|destroy".
  impl.emit(kCloseRequested, "null", window);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto& impl = *window->shell;
  const auto found = impl.windows.find(window->label);
  if (found == impl.windows.end() || found->second.get() != window) return;
  const bool main = window->label == impl.context.main_window.label;
  if (main) impl.cancel_rest();
  const std::string label = window->label;
  impl.windows.erase(found);
  impl.cover_gone(label);
  // The last window gone ends the program, as a plain webview shell does.
  if (impl.windows.empty() && impl.loop_running) impl.quit(0);
  if (!main) impl.other_window_gone();
}

// The display's word on whether a window is on screen. A minimised window is
// unmapped too, but its user sees it in the task bar and expects it as left.
gboolean on_unmap_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  window->shell->window_hidden(*window);
  return FALSE;
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  // Whatever mapped it while monitors are covered, it waits for the covers to go.
  if (window->shell->holding(*window)) {
    window->shell->hold(*window);
    return FALSE;
  }
  window->shell->window_shown(*window);
  return FALSE;
}

// A feature this WebKit does not know is left as it is.
void turn_off_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

GdkPixbuf* window_icon_pixbuf() {
  constexpr int kSide = 16;
  const auto pixels = embedded_window_icon_pixels();
  GBytes* bytes = g_bytes_new_static(pixels.data(), pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

GtkShell::Impl& shell_of(WebKitWebView* view) {
  return *static_cast<GtkShell::Impl*>(g_object_get_data(G_OBJECT(view), kShellKey));
}

Result<void, std::string> GtkShell::Impl::create(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected("a window needs a label");
  if (find(config.label)) return std::unexpected("a window labelled " + config.label + " exists");
  auto window = std::make_unique<Window>();
  window->label = config.label;
  window->shell = this;
  window->url = std::string(kAppOrigin) + config.url;
  window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_icon(window->window, window_icon.get());
  gtk_window_set_title(window->window, config.title.c_str());
  // The label names the window for good (WM_WINDOW_ROLE on X), where its
  // title follows whatever its page says.
  gtk_window_set_role(window->window, config.label.c_str());
  gtk_window_set_default_size(window->window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window->window, config.resizable);
  gtk_window_set_decorated(window->window, config.decorations);
  gtk_window_set_keep_above(window->window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window->window, config.skip_taskbar);
  if (config.fullscreen) {
    gtk_window_fullscreen(window->window);
  } else if (config.visible) {
    place_new_window(window->window, config);
  }
  g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window.get());
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window.get());
  g_signal_connect(window->window, "map-event", G_CALLBACK(on_map_event), window.get());
  g_signal_connect(window->window, "unmap-event", G_CALLBACK(on_unmap_event), window.get());
  make_view(*window);
  Window& made = *window;
  windows.emplace(config.label, std::move(window));
  if (config.visible) {
    if (holding(made)) {
      hold(made);
    } else {
      gtk_widget_show(GTK_WIDGET(made.window));
    }
  }
  return {};
}

void GtkShell::Impl::make_view(Window& window) {
  if (!web_context) set_up_context();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script(kBridgeScript);
  WebKitUserScript* bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  window.start_script.reset();
  if (options.page_start_state) {
    if (const auto state = options.page_start_state(window.label)) {
      const std::string start = start_state_script(*state);
      window.start_script.reset(
          webkit_user_script_new(start.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(content, window.start_script.get());
    }
  }

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", options.automation ? TRUE : FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      options.accelerated_compositing ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);
  // The pages never speak, and the program's processes load an empty speech
  // synthesizer in place of flite's (shell/speech_stand_in_library.cpp).
  turn_off_feature(settings, "SpeechSynthesisAPI");
  window.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_set_data(G_OBJECT(window.view), kShellKey, this);
  g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(window.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(window.view, "close", G_CALLBACK(on_view_close), &window);
  g_signal_connect(window.view, "notify::title", G_CALLBACK(on_title_changed), &window);
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   &window);
  g_signal_connect(window.view, "notify::is-web-process-responsive",
                   G_CALLBACK(on_responsive_changed), &window);

  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  load_page(window);
  gtk_widget_show(GTK_WIDGET(window.view));
}

Result<void, std::string> GtkShell::create_window(const WindowConfig& config) {
  return impl_->main.run([&] { return impl_->create(config); });
}

bool GtkShell::has_window(std::string_view label) {
  return impl_->main.run([&] { return impl_->find(label) != nullptr; });
}

std::vector<std::string> GtkShell::window_labels() {
  return impl_->main.run([&] {
    std::vector<std::string> labels;
    for (const auto& [label, window] : impl_->windows) labels.push_back(label);
    return labels;
  });
}

Result<void, std::string> GtkShell::show_window(std::string_view label) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (impl_->holding(window)) {
      impl_->hold(window);
      return {};
    }
    impl_->window_shown(window);
    gtk_widget_show(GTK_WIDGET(window.window));
    gtk_window_present(window.window);
    return {};
  });
}

Result<void, std::string> GtkShell::hide_window(std::string_view label) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    // Asked to stay hidden, it does not come back with the others.
    std::erase_if(impl_->covering.held,
                  [&](const HeldWindow& held) { return held.label == window.label; });
    gtk_widget_hide(GTK_WIDGET(window.window));
    impl_->window_hidden(window);
    return {};
  });
}

Result<void, std::string> GtkShell::focus_window(std::string_view label) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    if (impl_->holding(window)) {
      impl_->hold(window);
      return {};
    }
    impl_->window_shown(window);
    gtk_window_present(window.window);
    return {};
  });
}

Result<void, std::string> GtkShell::destroy_window(std::string_view label) {
  return impl_->with_window(label, [](Window& window) -> Result<void, std::string> {
    gtk_widget_destroy(GTK_WIDGET(window.window));
    return {};
  });
}

void GtkShell::end_window(std::string_view label) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, label = std::string(label)] {
    if (!alive->load()) return;
    if (Window* window = impl->find(label)) gtk_widget_destroy(GTK_WIDGET(window->window));
  });
}

void GtkShell::prepare_window(std::string_view label) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, label = std::string(label)] {
    if (!alive->load()) return;
    if (Window* window = impl->find(label)) impl->prepare(*window);
  });
}

void GtkShell::close_window(std::string_view label) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, label = std::string(label)] {
    if (!alive->load()) return;
    Window* window = impl->find(label);
    if (!window) return;
    // As the title bar does: a page that holds its closing decides for itself.
    if (window->listeners.listens(kCloseRequested)) {
      impl->emit(kCloseRequested, "null", window);
    } else {
      gtk_widget_destroy(GTK_WIDGET(window->window));
    }
  });
}

std::string GtkShell::app_version() {
  return impl_->context.version_text;
}

Result<void, std::string> GtkShell::eval_script(std::string_view label, std::string script) {
  return impl_->with_window(label, [&](Window& window) -> Result<void, std::string> {
    // A released page runs nothing; its next view starts afresh.
    if (!window.view) return {};
    webkit_web_view_evaluate_javascript(window.view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  });
}

}  // namespace tovanel
