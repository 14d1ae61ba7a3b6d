#include "shell/gtk_shell.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/embedded_assets.hpp"

#include "fakes/idle_shell_services.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::NoOpener;
using testing::NoScope;

// The timers of the main window's rest, which the tests fire by hand: the
// release comes when the test says, not when a loaded machine gets to it.
class RestTimers {
 public:
  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> fire;
    bool ended = false;  // fired or cancelled
  };
  auto starter() {
    return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
      auto timer = std::make_shared<Timer>(Timer{delay, std::move(fire)});
      started_.push_back(timer);
      return [timer] { timer->ended = true; };
    };
  }
  // The delay of the one timer running, none when none runs.
  std::optional<std::chrono::milliseconds> running() const {
    std::optional<std::chrono::milliseconds> found;
    for (const auto& timer : started_) {
      if (!timer->ended) found = timer->delay;
    }
    return found;
  }
  // Fires the timer running; false when none runs.
  bool fire() {
    for (const auto& timer : started_) {
      if (timer->ended) continue;
      timer->ended = true;
      timer->fire();
      return true;
    }
    return false;
  }

 private:
  std::vector<std::shared_ptr<Timer>> started_;
};

class GtkShellTest : public ::testing::Test {
 protected:
  GtkShellTest() : context_(generate_context(embedded_ui_files()).value()) {}

  std::unique_ptr<GtkShell> make_shell(
      FileDialog dialog = {},
      std::optional<std::chrono::milliseconds> release_after = std::chrono::minutes(10),
      std::chrono::milliseconds release_unshown_after = std::chrono::seconds(30)) {
    ShellOptions options;
    options.profile_folder = profile_.path();
    options.file_dialog = std::move(dialog);
    options.release_hidden_view_after = release_after;
    options.release_unshown_view_after = release_unshown_after;
    options.start_rest_timer = rest_timers_.starter();
    options.dialog_folder = dialog_folder_;
    return std::make_unique<GtkShell>(context_, opener_, scope_, std::move(options));
  }

  RestTimers rest_timers_;
  // Where the shell's dialogs open when a request names no folder.
  std::function<std::filesystem::path()> dialog_folder_;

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

// The pages title their windows, in their own language.
TEST_F(GtkShellTest, AWindowTakesItsPagesTitle) {
  auto shell = make_shell();
  ASSERT_TRUE(shell->create_window(context_.main_window));
  shell->run_pending_events();
  GtkWindow* main = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title && std::strcmp(title, "Tovanel") == 0) main = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  ASSERT_NE(main, nullptr);
  // The page names itself once it has loaded, so a title set before that is
  // replaced: the script is run again until the window shows what it set.
  const auto title_becomes = [&](std::string_view wanted) {
    const std::string script = "document.title = '" + std::string(wanted) + "'";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next_try = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
      if (std::chrono::steady_clock::now() >= next_try) {
        if (!shell->eval_script("main", script)) return false;
        next_try = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
      }
      shell->run_pending_events();
      if (gtk_window_get_title(main) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  EXPECT_TRUE(title_becomes("Myrtel 画像ビューアー")) << gtk_window_get_title(main);
  EXPECT_TRUE(title_becomes("Second")) << gtk_window_get_title(main);
}

TEST_F(GtkShellTest, EveryWindowShowsTheProgramIcon) {
  auto shell = make_shell();
  ASSERT_TRUE(shell->create_window(context_.main_window));
  for (const char* label : {"viewer", "screensaver-0"}) {
    WindowConfig config;
    config.label = label;
    config.url = "index.html?viewer=1";
    config.visible = false;
    ASSERT_TRUE(from_worker(*shell, [&] { return shell->create_window(config); })) << label;
  }
  shell->run_pending_events();
  const auto expected = embedded_window_icon_pixels();
  ASSERT_EQ(expected.size(), 16u * 16u * 4u);
  int windows = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    ++windows;
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(item->data));
    ASSERT_NE(icon, nullptr) << gtk_window_get_title(GTK_WINDOW(item->data));
    ASSERT_EQ(gdk_pixbuf_get_width(icon), 16);
    ASSERT_EQ(gdk_pixbuf_get_height(icon), 16);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    ASSERT_EQ(gdk_pixbuf_get_rowstride(icon), 64);
    EXPECT_EQ(std::memcmp(gdk_pixbuf_read_pixels(icon), expected.data(), expected.size()), 0);
  }
  g_list_free(toplevels);
  EXPECT_EQ(windows, 3);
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
  std::vector<FileDialogRequest> requests;
  auto shell = make_shell(
      [&](FileDialogKind kind, const FileDialogRequest& request) -> std::optional<std::string> {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        asked.push_back(std::string(kind == FileDialogKind::Save ? "save " : "folder ") +
                        request.title + " " + request.default_name);
        requests.push_back(request);
        if (kind == FileDialogKind::Folder) return std::nullopt;
        return "/tmp/" + request.default_name;
      });
  const FileDialogRequest save{"Export", "a.png", FileTypeFilter{"PNG", {"png"}}, "viewer", "/tmp"};
  EXPECT_EQ(from_worker(*shell, [&] { return shell->pick_save_file(save); }), "/tmp/a.png");
  const FileDialogRequest folder{"Pick", "", std::nullopt, "viewer", ""};
  EXPECT_EQ(from_worker(*shell, [&] { return shell->pick_folder(folder); }), std::nullopt);
  EXPECT_EQ(asked, (std::vector<std::string>{"save Export a.png", "folder Pick "}));
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], save);
  EXPECT_EQ(requests[1], folder);
}

// What GTK's own file dialog showed, read while it is open.
struct ShownDialog {
  std::string title;
  std::string name;
  std::string owner_title;  // "" without an owner
  std::string folder;
  std::string filter;
  std::vector<std::string> filter_matches;
  int filters = 0;
  bool confirms_overwrite = false;
  // Whether its Save or Select button can be pressed as the dialog opens.
  bool accepts = false;
};

// The dialog once seen, and how it is then answered.
struct DialogInspection {
  std::optional<ShownDialog> shown;
  GtkResponseType answer = GTK_RESPONSE_CANCEL;
};

gboolean inspect_and_answer(gpointer data) {
  auto* inspection = static_cast<DialogInspection*>(data);
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* dialog = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      dialog = GTK_WIDGET(item->data);
    }
  }
  g_list_free(toplevels);
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  ShownDialog seen;
  seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
  // Only a save dialog has a name field.
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    seen.name = name ? name : "";
    g_free(name);
  }
  gchar* folder = gtk_file_chooser_get_current_folder(chooser);
  seen.folder = folder ? folder : "";
  g_free(folder);
  // The chooser names its folder only once it has loaded it.
  static int folder_waits = 0;
  if (seen.folder.empty() && ++folder_waits < 50) return G_SOURCE_CONTINUE;
  folder_waits = 0;
  if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog))) {
    seen.owner_title = gtk_window_get_title(owner);
  }
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  seen.filters = static_cast<int>(g_slist_length(filters));
  g_slist_free(filters);
  if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
    seen.filter = gtk_file_filter_get_name(filter);
    for (const char* file : {"a.png", "b.PNG", "c.Png", "d.jpg", "png"}) {
      GtkFileFilterInfo info{};
      info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
      info.display_name = file;
      if (gtk_file_filter_filter(filter, &info)) seen.filter_matches.push_back(file);
    }
  }
  seen.confirms_overwrite = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  seen.accepts = accept && gtk_widget_is_sensitive(accept);
  // A button that cannot be pressed is not: the dialog would stay.
  const bool accepts = seen.accepts;
  inspection->shown = std::move(seen);
  gtk_dialog_response(GTK_DIALOG(dialog), accepts ? inspection->answer : GTK_RESPONSE_CANCEL);
  return G_SOURCE_REMOVE;
}

TEST_F(GtkShellTest, TheSaveDialogHasOneFilterAndStandsOverItsOwner) {
  // The file chooser keeps its settings; a test machine has no dconf to take them.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  auto shell = make_shell();
  WindowConfig viewer;
  viewer.label = "viewer";
  viewer.url = "index.html?viewer=1";
  viewer.title = "Viewer";
  ASSERT_TRUE(shell->create_window(context_.main_window));
  ASSERT_TRUE(shell->create_window(viewer));
  shell->run_pending_events();

  // A folder asked for is the one the dialog opens in.
  testing::TempDir start;
  const struct {
    std::optional<std::string> owner;
    const char* owner_title;
    std::string folder;
  } cases[] = {{"viewer", "Viewer", start.path().string()},
               {std::nullopt, "", ""},
               {"screensaver-0", "", ""}};
  for (const auto& c : cases) {
    DialogInspection inspection;
    const guint watch = g_timeout_add(20, &inspect_and_answer, &inspection);
    const FileDialogRequest request{"Export", "photo_edited.png", FileTypeFilter{"PNG", {"png"}},
                                    c.owner, c.folder};
    EXPECT_EQ(from_worker(*shell, [&] { return shell->pick_save_file(request); }), std::nullopt);
    auto& shown = inspection.shown;
    if (!shown) g_source_remove(watch);
    ASSERT_TRUE(shown) << c.owner.value_or("no owner");
    EXPECT_EQ(shown->title, "Export");
    EXPECT_EQ(shown->name, "photo_edited.png");
    EXPECT_EQ(shown->owner_title, c.owner_title) << c.owner.value_or("no owner");
    EXPECT_EQ(shown->filters, 1);
    EXPECT_EQ(shown->filter, "PNG");
    EXPECT_EQ(shown->filter_matches, (std::vector<std::string>{"a.png", "b.PNG", "c.Png"}));
    EXPECT_TRUE(shown->confirms_overwrite);
    if (!c.folder.empty()) {
      EXPECT_EQ(shown->folder, c.folder);
    }
  }
}

TEST_F(GtkShellTest, TheDialogsOpenInTheUsersPicturesFolderWithTheOfferedName) {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  testing::TempDir home;
  const std::filesystem::path pictures = home.path() / "Pictures";
  const std::filesystem::path asked = home.path() / "asked";
  std::filesystem::create_directories(pictures);
  std::filesystem::create_directories(asked);
  std::atomic<int> folder_asks = 0;
  const auto main_thread = std::this_thread::get_id();
  dialog_folder_ = [&] {
    // Finding the folder may run a program: never on the main loop.
    EXPECT_NE(std::this_thread::get_id(), main_thread);
    ++folder_asks;
    return pictures;
  };
  auto shell = make_shell();
  ASSERT_TRUE(shell->create_window(context_.main_window));
  shell->run_pending_events();

  // [case, save dialog or folder chooser, the request's folder, where it opens]
  const struct {
    const char* name;
    bool saving;
    std::filesystem::path folder;
    std::filesystem::path opens_in;
  } cases[] = {{"a save dialog", true, {}, pictures},
               {"a save dialog asked for a folder", true, asked, asked},
               {"a folder chooser", false, {}, pictures}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogInspection inspection;
    inspection.answer = GTK_RESPONSE_ACCEPT;
    const guint watch = g_timeout_add(20, &inspect_and_answer, &inspection);
    FileDialogRequest request{"Save print file", c.saving ? "photo_print.jpg" : "", std::nullopt,
                              "main", c.folder.string()};
    if (c.saving) request.filter = FileTypeFilter{"JPEG", {"jpg", "jpeg"}};
    const auto chosen = from_worker(*shell, [&] {
      return c.saving ? shell->pick_save_file(request) : shell->pick_folder(request);
    });
    if (!inspection.shown) g_source_remove(watch);
    ASSERT_TRUE(inspection.shown);
    EXPECT_EQ(inspection.shown->folder, c.opens_in.string());
    EXPECT_TRUE(inspection.shown->accepts);
    if (c.saving) {
      EXPECT_EQ(inspection.shown->name, "photo_print.jpg");
      EXPECT_EQ(chosen, (c.opens_in / "photo_print.jpg").string());
    } else {
      // Select takes the folder it opened in.
      EXPECT_EQ(chosen, c.opens_in.string());
    }
  }
  EXPECT_EQ(folder_asks, 2);
}

TEST_F(GtkShellTest, ACloseRequestGoesToTheCloseHandlerFirst) {
  std::vector<std::string> asked;
  ShellOptions options;
  options.profile_folder = profile_.path();
  options.on_close_request = [&](const std::string& label) {
    asked.push_back(label);
    return label == "main";
  };
  auto shell = std::make_unique<GtkShell>(context_, opener_, scope_, std::move(options));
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

// Opens nothing until released, and notes whether each open came to its end.
class HeldOpener final : public Opener {
 public:
  Result<void, std::string> open(std::string_view url) override {
    std::unique_lock lock(mutex_);
    opened_.emplace_back(url);
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    ++finished_;
    return {};
  }
  std::size_t opened() {
    std::lock_guard lock(mutex_);
    return opened_.size();
  }
  int finished() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> opened_;
  bool released_ = false;
  int finished_ = 0;
};

TEST_F(GtkShellTest, ALinkForANewWindowGoesToTheOpenerWhichTheShellWaitsForWhenItGoes) {
  HeldOpener opener;
  ShellOptions options;
  options.profile_folder = profile_.path();
  auto shell = std::make_unique<GtkShell>(context_, opener, scope_, std::move(options));
  ASSERT_TRUE(shell->create_window(context_.main_window));
  // Clicked again until the page has loaded and the shell has handed it on.
  const std::string click =
      "const a = document.createElement('a'); a.href = 'https://example.org/'; "
      "a.target = '_blank'; document.documentElement.appendChild(a); a.click();";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (opener.opened() == 0 && std::chrono::steady_clock::now() < give_up) {
    (void)shell->eval_script("main", click);
    for (int turn = 0; turn < 10; ++turn) shell->run_pending_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(opener.opened(), 1u);
  // The opener is the caller's: the shell must not leave an open running past
  // itself. Its end waits for the open, which is let go after two seconds at
  // the latest; a shell that does not wait is gone long before.
  std::atomic<bool> gone = false;
  std::thread releaser([&] {
    for (int i = 0; i < 200 && !gone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opener.release();
  });
  shell.reset();
  const int finished_when_gone = opener.finished();
  gone = true;
  releaser.join();
  EXPECT_EQ(finished_when_gone, static_cast<int>(opener.opened()));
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

// The web view a top-level window holds, none once it has let it go.
WebKitWebView* view_of(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

// The one top-level window that holds a web view, or null.
GtkWindow* window_with_view() {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (view_of(GTK_WINDOW(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(toplevels);
  return found;
}

// Turns the loop until `done` or a minute has passed, a safety net for a
// loaded machine.
template <class F>
bool turn_until(GtkShell& shell, F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    shell.run_pending_events();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Lets the display answer everything asked of it so far, and the shell take
// in what it said (the map and unmap of a show or hide): nothing of it comes
// after the test's next step, however the machine schedules the server.
void settle(GtkShell& shell) {
  gdk_display_sync(gdk_display_get_default());
  shell.run_pending_events();
}

TEST_F(GtkShellTest, AMainWindowHiddenForAWhileLetsItsPageGoAndLoadsItAgainWhenShown) {
  constexpr auto kRest = std::chrono::milliseconds(300);
  auto shell = make_shell({}, kRest);
  ASSERT_TRUE(shell->create_window(context_.main_window));
  GtkWindow* main = window_with_view();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(shell->show_window("main"));
  settle(*shell);
  ASSERT_TRUE(turn_until(*shell, [&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); }));
  WebKitWebView* first = view_of(main);
  EXPECT_FALSE(rest_timers_.running()) << "a shown window is let go";

  // Hidden, the release is due after the delay; shown again before it, the
  // window keeps its page.
  ASSERT_TRUE(shell->hide_window("main"));
  settle(*shell);
  EXPECT_EQ(rest_timers_.running(), kRest);
  ASSERT_TRUE(shell->show_window("main"));
  settle(*shell);
  EXPECT_FALSE(rest_timers_.running());
  shell->run_pending_events();
  EXPECT_EQ(view_of(main), first);

  // Another window open holds the page; the page goes once it closes.
  WindowConfig viewer;
  viewer.label = "viewer";
  viewer.url = "index.html?viewer=1";
  viewer.visible = false;
  ASSERT_TRUE(shell->create_window(viewer));
  ASSERT_TRUE(shell->hide_window("main"));
  settle(*shell);
  ASSERT_TRUE(rest_timers_.fire());
  shell->run_pending_events();
  EXPECT_EQ(view_of(main), first) << "released while the viewer was open";
  // The web context goes with the last page (and WebKit's network process
  // with it, once no other context in this process holds it).
  gpointer context = webkit_web_view_get_context(first);
  g_object_add_weak_pointer(G_OBJECT(context), &context);
  ASSERT_TRUE(shell->destroy_window("viewer"));
  EXPECT_EQ(view_of(main), first) << "released before its delay";
  ASSERT_TRUE(turn_until(*shell, [&] { return rest_timers_.running() == kRest; }));
  ASSERT_TRUE(rest_timers_.fire());
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) == nullptr; }));
  EXPECT_TRUE(turn_until(*shell, [&] { return context == nullptr; }));
  if (context) g_object_remove_weak_pointer(G_OBJECT(context), &context);
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
  // Scripts and events meant for the page that is gone are dropped.
  EXPECT_TRUE(shell->eval_script("main", "1 + 1"));
  shell->emit_event("bootstrap_updated", "{}");
  shell->run_pending_events();

  // Got ready for a show that does not come (the tray icon pressed, the
  // pointer moved away): a page while hidden, let go again after the delay.
  shell->prepare_window("main");
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) != nullptr; }));
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(main)));
  EXPECT_EQ(rest_timers_.running(), kRest) << "the shorter of the two delays";
  ASSERT_TRUE(rest_timers_.fire());
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) == nullptr; }));

  // Shown again: a new view with the page, which runs.
  ASSERT_TRUE(shell->show_window("main"));
  settle(*shell);
  WebKitWebView* again = view_of(main);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string_view(webkit_web_view_get_uri(again)),
            "app://localhost/" + context_.main_window.url);
  ASSERT_TRUE(turn_until(*shell, [&] { return !webkit_web_view_is_loading(again); }));
  ASSERT_TRUE(shell->eval_script("main", "document.title = 'Shown again'"));
  EXPECT_TRUE(turn_until(
      *shell, [&] { return gtk_window_get_title(main) == std::string_view("Shown again"); }));

  // A window unmapped by someone else rests as well.
  ASSERT_TRUE(turn_until(*shell, [&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); }));
  gdk_window_hide(gtk_widget_get_window(GTK_WIDGET(main)));
  settle(*shell);
  EXPECT_EQ(rest_timers_.running(), kRest);
  ASSERT_TRUE(rest_timers_.fire());
  EXPECT_TRUE(turn_until(*shell, [&] { return view_of(main) == nullptr; }));
}

TEST_F(GtkShellTest, APageMadeReadyForAShowThatDoesNotComeGoesSoonerThanAShownOne) {
  constexpr auto kShown = std::chrono::seconds(3);
  constexpr auto kUnshown = std::chrono::milliseconds(100);
  auto shell = make_shell({}, kShown, kUnshown);
  ASSERT_TRUE(shell->create_window(context_.main_window));
  ASSERT_TRUE(shell->show_window("main"));
  settle(*shell);
  GtkWindow* main = window_with_view();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(shell->hide_window("main"));
  settle(*shell);
  EXPECT_EQ(rest_timers_.running(), kShown);
  ASSERT_TRUE(rest_timers_.fire());
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) == nullptr; }));

  // The pointer passed over the tray icon: a page, let go long before a
  // shown one would be.
  shell->prepare_window("main");
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) != nullptr; }));
  EXPECT_EQ(rest_timers_.running(), kUnshown);
  ASSERT_TRUE(rest_timers_.fire());
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) == nullptr; }));

  // Made ready, then shown: the page stays, and the shown delay holds again.
  shell->prepare_window("main");
  ASSERT_TRUE(turn_until(*shell, [&] { return view_of(main) != nullptr; }));
  WebKitWebView* ready = view_of(main);
  ASSERT_TRUE(shell->show_window("main"));
  settle(*shell);
  EXPECT_FALSE(rest_timers_.running());
  ASSERT_TRUE(shell->hide_window("main"));
  settle(*shell);
  EXPECT_EQ(rest_timers_.running(), kShown);
  shell->run_pending_events();
  EXPECT_EQ(view_of(main), ready);
}

// What `script` evaluates to in `view`'s page, as text; empty on failure.
std::string evaluated(GtkShell& shell, WebKitWebView* view, const std::string& script) {
  struct Answer {
    bool done = false;
    std::string text;
  } answer;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Answer*>(data);
        out.done = true;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (!value) return;
        char* text = jsc_value_to_string(value);
        out.text = text ? text : "";
        g_free(text);
        g_object_unref(value);
      },
      &answer);
  turn_until(shell, [&] { return answer.done; });
  return answer.text;
}

// A view's first document gets the state handed over for its window; a
// reload of it, or another window's page, asks for its own.
TEST_F(GtkShellTest, AViewsFirstDocumentStartsFromTheStateHandedOverAndAReloadAsksAfresh) {
  ShellOptions options;
  options.profile_folder = profile_.path();
  std::vector<std::string> asked;
  // Text from folders and the backend inside: quotes, a closing tag, a line separator.
  const std::string handed =
      R"({"payload":{"groupName":"\"Trip\" </script>\u2028"},"version":"1.0.3"})";
  options.page_start_state = [&](const std::string& label) -> std::optional<std::string> {
    asked.push_back(label);
    if (label != "main") return std::nullopt;
    return handed;
  };
  auto shell = std::make_unique<GtkShell>(context_, opener_, scope_, std::move(options));
  ASSERT_TRUE(shell->create_window(context_.main_window));
  WindowConfig viewer;
  viewer.label = "viewer";
  viewer.url = "index.html?viewer=1";
  viewer.visible = false;
  ASSERT_TRUE(shell->create_window(viewer));
  EXPECT_EQ(asked, (std::vector<std::string>{"main", "viewer"}));
  WebKitWebView* main = nullptr;
  WebKitWebView* other = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    WebKitWebView* view = view_of(GTK_WINDOW(item->data));
    if (!view) continue;
    (std::string_view(webkit_web_view_get_uri(view)).ends_with("viewer=1") ? other : main) = view;
  }
  g_list_free(toplevels);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(other, nullptr);
  const std::string read = "JSON.stringify(window.__TOVANEL_START__ ?? null)";
  ASSERT_TRUE(turn_until(*shell, [&] { return !webkit_web_view_is_loading(main); }));
  EXPECT_EQ(nlohmann::json::parse(evaluated(*shell, main, read), nullptr, false),
            nlohmann::json::parse(handed));
  ASSERT_TRUE(turn_until(*shell, [&] { return !webkit_web_view_is_loading(other); }));
  EXPECT_EQ(evaluated(*shell, other, read), "null");

  webkit_web_view_reload(main);
  ASSERT_TRUE(turn_until(*shell, [&] { return webkit_web_view_is_loading(main); }));
  ASSERT_TRUE(turn_until(*shell, [&] { return !webkit_web_view_is_loading(main); }));
  EXPECT_EQ(evaluated(*shell, main, read), "null");
  EXPECT_EQ(asked.size(), 2u) << "a reload asks the native side nothing";
}

// The pids of this process's children named `name`, from /proc.
std::vector<pid_t> children_named(std::string_view name) {
  std::vector<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid = 0; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string command;
      std::getline(comm, command);
      if (command == name) found.push_back(pid);
    }
  }
  return found;
}

TEST_F(GtkShellTest, APageWhoseWebProcessCrashedIsSaidAndLoadedAgain) {
  auto shell = make_shell();
  ASSERT_TRUE(shell->create_window(context_.main_window));
  ASSERT_TRUE(shell->show_window("main"));
  GtkWindow* main = window_with_view();
  ASSERT_NE(main, nullptr);
  WebKitWebView* view = view_of(main);
  // WebKit's process names are cut to the kernel's 15 characters.
  constexpr std::string_view kWebProcess = "WebKitWebProces";
  ASSERT_TRUE(turn_until(*shell, [&] {
    return !webkit_web_view_is_loading(view) && children_named(kWebProcess).size() == 1;
  }));
  const pid_t first = children_named(kWebProcess).front();

  ::testing::internal::CaptureStderr();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  const bool replaced = turn_until(*shell, [&] {
    const auto now = children_named(kWebProcess);
    return now.size() == 1 && now.front() != first && !webkit_web_view_is_loading(view);
  });
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("The web process of window main crashed; its page is loaded again"),
            std::string::npos)
      << said;
  ASSERT_TRUE(replaced) << "no new web process for the page";
  // The same view, with its page running again.
  EXPECT_EQ(view_of(main), view);
  ASSERT_TRUE(shell->eval_script("main", "document.title = 'Back again'"));
  EXPECT_TRUE(turn_until(
      *shell, [&] { return gtk_window_get_title(main) == std::string_view("Back again"); }));
}

}  // namespace
}  // namespace tovanel
