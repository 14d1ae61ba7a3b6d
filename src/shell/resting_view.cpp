// The main window at rest: closed to the tray it costs a web process of a few
// hundred megabytes that nobody looks at. After a while hidden its view is let
// go, so that process ends, and with it the web context and its network
// process; shown again, the window gets a new view that loads the page as a
// fresh start does (everything the user sees is native state).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "shell/gtk_shell_impl.hpp"

namespace tovanel {
namespace {

gboolean on_rest_timer(gpointer data) {
  static_cast<GtkShell::Impl*>(data)->rest_timer_fired();
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkShell::Impl::rest_timer_fired() {
  cancel_rest_timer = nullptr;
  Window* main = find(context.main_window.label);
  // Another window open (the viewer, printing, the screensaver) may lead back
  // to the main page; its closing arms the timer again.
  if (main && main->hidden && main->view && windows.size() == 1) rest_view(*main);
}

void GtkShell::Impl::window_hidden(Window& window) {
  if (window.label != context.main_window.label) return;
  window.hidden = true;
  if (!window.view || cancel_rest_timer || !options.release_hidden_view_after) return;
  arm_rest(*options.release_hidden_view_after);
}

void GtkShell::Impl::arm_rest(std::chrono::milliseconds delay) {
  cancel_rest();
  if (options.start_rest_timer) {
    cancel_rest_timer = options.start_rest_timer(delay, [this] { rest_timer_fired(); });
    return;
  }
  const guint timer = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(delay.count(), 0)),
                                    &on_rest_timer, this);
  cancel_rest_timer = [timer] { g_source_remove(timer); };
}

void GtkShell::Impl::window_shown(Window& window) {
  if (window.label != context.main_window.label) return;
  window.hidden = false;
  cancel_rest();
  if (!window.view) make_view(window);
}

void GtkShell::Impl::other_window_gone() {
  Window* main = find(context.main_window.label);
  if (main && main->hidden) window_hidden(*main);
}

void GtkShell::Impl::prepare(Window& window) {
  if (window.label != context.main_window.label || !window.hidden || window.view) return;
  make_view(window);
  if (!options.release_hidden_view_after) return;
  arm_rest(std::min(options.release_unshown_view_after, *options.release_hidden_view_after));
}

void GtkShell::Impl::cancel_rest() {
  if (auto cancel = std::exchange(cancel_rest_timer, nullptr)) cancel();
}

void GtkShell::Impl::rest_view(Window& window) {
  // The page's listeners go with it; its successor registers its own.
  window.listeners.clear();
  window.start_script.reset();
  gtk_widget_destroy(GTK_WIDGET(std::exchange(window.view, nullptr)));
  // WebKit's network process lives as long as the web context; with no page
  // left the context goes too, and the next view makes a new one. The pages'
  // stored data is on disk. An automation run keeps it: the WebDriver session
  // belongs to the context.
  if (!options.automation) g_clear_object(&web_context);
  // What this process freed since (decoded thumbnails, replies, the view)
  // stays in the allocator's arenas until handed back; nothing here needs it.
  malloc_trim(0);
}

}  // namespace tovanel
