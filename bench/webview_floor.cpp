// The least a WebKitGTK window costs: a window of the main window's size whose
// web view shows one line of text, made as the program makes its views (the
// document-viewer cache model, and no accelerated compositing where no GPU
// draws, and then no OpenGL in this process either, as the program keeps it out
// of its own; its page's processes start with the program's settings, and its
// drawing reaches the X server without MIT-SHM, as the program's does, and its
// processes load the program's empty speech synthesizer in place of flite). The
// resting benchmark measures its processes beside the program's.
// Prints "loaded" once the page has loaded, and runs until it is ended.
#include <webkit2/webkit2.h>

#include <cstdio>

#include "app/desktop_shell.hpp"
#include "common/environment.hpp"
#include "platform/gpu_presence.hpp"
#include "platform/page_process_settings.hpp"
#include "platform/speech_stand_in.hpp"

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::puts("loaded");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const tovanel::ProcessEnvironment env;
  const bool gpu = tovanel::has_gpu_renderer(env);
  tovanel::prepare_main_process_gl(tovanel::software_gl_setup(env, gpu));
  tovanel::apply_page_process_settings(
      tovanel::page_process_settings(env, tovanel::speech_stand_in_folder()));
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy",
      gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "webview floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 950);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>Tovanel</p>", nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
