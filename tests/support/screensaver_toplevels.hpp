#pragma once
// The screensaver's windows as the toolkit holds them, for the tests that run
// the GTK shell itself (only they may include GTK).
#include <gtk/gtk.h>

#include <string_view>
#include <vector>

#include "screensaver/screensaver_windows.hpp"

namespace tovanel::testing {

// The top-level windows titled as the screensaver's windows are built.
inline std::vector<GtkWindow*> screensaver_toplevels() {
  std::vector<GtkWindow*> windows;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title && std::string_view(title) == kScreensaverTitle) {
      windows.push_back(GTK_WINDOW(item->data));
    }
  }
  g_list_free(toplevels);
  return windows;
}

}  // namespace tovanel::testing
