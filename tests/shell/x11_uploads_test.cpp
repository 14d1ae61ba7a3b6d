// What a shown window draws reaches the X server without a shared segment.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include "support/virtual_display.hpp"

namespace tovanel {
namespace {

// The System V shared segments mapped into this process.
int shared_segments_mapped() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/SYSV") != std::string::npos) ++count;
  }
  return count;
}

gboolean paint_picture(GtkWidget* area, cairo_t* cr, gpointer data) {
  // A picture as large as the window, as a web view's backing store is.
  cairo_surface_t* picture =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(area),
                                 gtk_widget_get_allocated_height(area));
  cairo_t* painter = cairo_create(picture);
  cairo_set_source_rgb(painter, 0.8, 0.3, 0.2);
  cairo_paint(painter);
  cairo_destroy(painter);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(picture);
  ++*static_cast<int*>(data);
  return TRUE;
}

TEST(X11Uploads, AWindowPaintedFromAPictureLeavesNoSharedSegmentBehind) {
  testing::VirtualDisplay display;  // Xvfb offers MIT-SHM
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GdkDisplay* gdk_display = gdk_display_get_default();
  ASSERT_EQ(std::string_view(G_OBJECT_TYPE_NAME(gdk_display)), "GdkX11Display");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* area = gtk_drawing_area_new();
  int paints = 0;
  g_signal_connect(area, "draw", G_CALLBACK(paint_picture), &paints);
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_show_all(window);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int shown = 0; paints < 3 && std::chrono::steady_clock::now() < give_up;) {
    while (gtk_events_pending()) gtk_main_iteration();
    if (paints > shown) {
      shown = paints;
      gtk_widget_queue_draw(area);  // whole-window paints one after another
    }
  }
  ASSERT_GE(paints, 3);
  gdk_display_sync(gdk_display);
  EXPECT_EQ(shared_segments_mapped(), 0);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tovanel
