#include "shell/gtk_shell.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <future>
#include <thread>

#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

class NoScope final : public LocalFileScope {
 public:
  std::vector<std::filesystem::path> roots() const override { return {}; }
};

class NoOpener final : public Opener {
 public:
  std::expected<void, std::string> open(std::string_view) override { return {}; }
};

class GtkShellTest : public ::testing::Test {
 protected:
  GtkShellTest() : context_(generate_context(embedded_ui_files()).value()) {}

  std::unique_ptr<GtkShell> make_shell(FileDialog dialog = {}) {
    return std::make_unique<GtkShell>(
        context_, opener_, scope_, ShellOptions{false, profile_.path(), {}, std::move(dialog), {}});
  }

  // Runs `call` on a worker thread while this (the main) thread turns the loop.
  template <class F>
  static auto from_worker(GtkShell& shell, F call) {
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      shell.run_pending_events();
    }
    return result.get();
  }

  ApplicationContext context_;
  NoOpener opener_;
  NoScope scope_;
  testing::TempDir profile_;
};

TEST_F(GtkShellTest, WindowsByLabelFromAnyThread) {
  auto shell = make_shell();
  WindowConfig viewer;
  viewer.label = "viewer";
  viewer.url = "index.html?viewer=1";
  viewer.title = "Viewer";
  viewer.visible = false;
  ASSERT_TRUE(shell->create_window(context_.main_window));
  ASSERT_TRUE(from_worker(*shell, [&] { return shell->create_window(viewer); }));
  EXPECT_FALSE(shell->create_window(viewer).has_value());
  EXPECT_EQ(from_worker(*shell, [&] { return shell->window_labels(); }),
            (std::vector<std::string>{"main", "viewer"}));
  EXPECT_TRUE(from_worker(*shell, [&] { return shell->has_window("viewer"); }));

  for (const char* label : {"main", "viewer"}) {
    EXPECT_TRUE(shell->show_window(label)) << label;
    EXPECT_TRUE(shell->focus_window(label)) << label;
    EXPECT_TRUE(from_worker(*shell, [&] { return shell->set_window_size(label, 1000, 700); }));
    EXPECT_TRUE(shell->set_window_rect(label, PhysicalRect{10, 20, 1000, 700})) << label;
    shell->run_pending_events();
    EXPECT_TRUE(shell->center_window(label)) << label;
    EXPECT_TRUE(shell->eval_script(label, "1 + 1")) << label;
    EXPECT_TRUE(shell->hide_window(label)) << label;
  }
  const auto monitor = from_worker(*shell, [&] { return shell->current_monitor("main"); });
  ASSERT_TRUE(monitor) << monitor.error();
  EXPECT_GT(monitor->width, 0);
  EXPECT_GE(monitor->scale_factor, 1.0);
  EXPECT_FALSE(shell->set_window_size("main", 0, 700).has_value());

  const auto missing = shell->show_window("screensaver-0");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "window not found: screensaver-0");
  EXPECT_FALSE(shell->current_monitor("xviewer").has_value());

  EXPECT_TRUE(from_worker(*shell, [&] { return shell->destroy_window("viewer"); }));
  shell->run_pending_events();
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  shell->emit_event("bootstrap_updated", "{}");  // nobody listens: nothing happens
  shell->run_pending_events();
}

TEST_F(GtkShellTest, EveryMonitorAndThePrimaryOneInPhysicalPixels) {
  auto shell = make_shell();
  const auto monitors = from_worker(*shell, [&] { return shell->monitors(); });
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_FALSE(monitors->empty());
  GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(first, &geometry);
  const int scale = gdk_monitor_get_scale_factor(first);
  EXPECT_EQ(monitors->front().width, geometry.width * scale);
  EXPECT_EQ(monitors->front().height, geometry.height * scale);
  EXPECT_EQ(monitors->front().scale_factor, scale);

  const auto primary = from_worker(*shell, [&] { return shell->primary_monitor(); });
  ASSERT_TRUE(primary) << primary.error();
  ASSERT_TRUE(*primary);
  EXPECT_TRUE(std::any_of(monitors->begin(), monitors->end(), [&](const MonitorInfo& m) {
    return m.x == (*primary)->x && m.y == (*primary)->y && m.width == (*primary)->width &&
           m.height == (*primary)->height && m.name == (*primary)->name;
  }));
}

TEST_F(GtkShellTest, ASaveDialogAsksOnTheMainLoopForAWorker) {
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::string> asked;
  auto shell = make_shell([&](FileDialogKind kind, std::string_view title,
                              std::string_view default_name) -> std::optional<std::string> {
    EXPECT_EQ(std::this_thread::get_id(), main_thread);
    asked.push_back(std::string(kind == FileDialogKind::Save ? "save " : "folder ") +
                    std::string(title) + " " + std::string(default_name));
    if (kind == FileDialogKind::Folder) return std::nullopt;
    return "/tmp/" + std::string(default_name);
  });
  EXPECT_EQ(from_worker(*shell, [&] { return shell->pick_save_file("Export", "a.png"); }),
            "/tmp/a.png");
  EXPECT_EQ(from_worker(*shell, [&] { return shell->pick_folder("Pick"); }), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{"save Export a.png", "folder Pick "}));
}

TEST_F(GtkShellTest, ACloseRequestGoesToTheCloseHandlerFirst) {
  std::vector<std::string> asked;
  auto shell = std::make_unique<GtkShell>(
      context_, opener_, scope_,
      ShellOptions{false, profile_.path(), {}, {}, [&](const std::string& label) {
                     asked.push_back(label);
                     return label == "main";
                   }});
  ASSERT_TRUE(shell->create_window(context_.main_window));
  WindowConfig viewer;
  viewer.label = "viewer";
  viewer.url = "index.html?viewer=1";
  ASSERT_TRUE(shell->create_window(viewer));
  shell->run_pending_events();
  // What the window manager's close button does: a delete event on each window.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) gtk_window_close(GTK_WINDOW(item->data));
  }
  g_list_free(toplevels);
  for (int i = 0; i < 50; ++i) shell->run_pending_events();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"main", "viewer"}));
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(GtkShellTest, ExitEndsTheLoopWithItsCode) {
  auto shell = make_shell();
  class NoCommands final : public CommandHandler {
    void handle(CommandCall, ResponderPtr responder) override { responder->reject("none"); }
  } commands;
  std::thread stopper([&] { shell->exit(7); });
  EXPECT_EQ(shell->run(commands), 7);
  stopper.join();
  // Once the loop is over, callers on other threads are answered, not left waiting.
  auto late = std::async(std::launch::async, [&] { return shell->show_window("main"); });
  ASSERT_EQ(late.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(late.get().error(), "the shell has stopped");
  EXPECT_FALSE(std::async(std::launch::async, [&] { return shell->has_window("main"); }).get());
}

}  // namespace
}  // namespace tovanel
