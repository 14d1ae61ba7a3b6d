#pragma once
// The screensaver's windows as the toolkit holds them, for the tests that run
// the GTK shell itself (only they may include GTK).
#include <gtk/gtk.h>

#include <string_view>
#include <vector>

#include "screensaver/screensaver_windows.hpp"

namespace tovanel::testing {

// The screensaver's top-level windows, by the label the shell gives each as
// its role: their titles follow their pages, which title them more than once.
inline std::vector<GtkWindow*> screensaver_toplevels() {
  std::vector<GtkWindow*> windows;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    const char* role = gtk_window_get_role(GTK_WINDOW(item->data));
    if (role && std::string_view(role).starts_with(kScreensaverLabelPrefix)) {
      windows.push_back(GTK_WINDOW(item->data));
    }
  }
  g_list_free(toplevels);
  return windows;
}

}  // namespace tovanel::testing
