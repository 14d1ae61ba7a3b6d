// The shell's life: the toolkit, the main loop and its end.
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/result.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {
namespace {

// Takes SIGTERM and SIGINT to `on_signal` on the main loop for its lifetime;
// afterwards they have their default effect again.
class EndSignalWatch {
 public:
  // The sources keep a pointer to `on_signal`, not a copy, so it must outlive this object. An
  // empty function installs nothing and leaves the signals their default effect.
  explicit EndSignalWatch(std::function<void()>& on_signal) {
    if (!on_signal) return;
    for (const int signal : {SIGTERM, SIGINT})
      sources_.push_back(g_unix_signal_add(signal, &fire, &on_signal));
  }
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;
  ~EndSignalWatch() {
    for (const guint source : sources_) g_source_remove(source);
  }

 private:
  static gboolean fire(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Keeping the source lets a repeated signal call the function again and keeps the ids valid
    // for the destructor to remove.
    return G_SOURCE_CONTINUE;
  }
  std::vector<guint> sources_;
};

}  // namespace

Result<void, std::string> GtkShell::init_toolkit() {
  // gtk_init would end the process with code 1 itself.
  if (gtk_init_check(nullptr, nullptr)) return {};
  const char* display = g_getenv("DISPLAY");
  return std::unexpected(std::string("cannot open display ") +
                         (display && *display ? display : "(DISPLAY is not set)"));
}

GtkShell::GtkShell(const ApplicationContext& context, Opener& opener, const LocalFileScope& scope,
                   ShellOptions options)
    : impl_(std::make_unique<Impl>(*this, context, opener, scope, std::move(options))) {
  // Ends the process when no display can be opened; a caller that wants an error instead calls
  // init_toolkit first. Initialising twice does no harm.
  gtk_init(nullptr, nullptr);
  impl_->set_up_context();
}

GtkShell::~GtkShell() {
  // Cleared before anything is torn down, because the drain below still runs queued tasks that
  // test it before using the shell.
  impl_->alive->store(false);
  impl_->loop_running = false;
  impl_->cancel_rest();
  // The map is emptied first, so code run by a window's destruction finds no windows and cannot
  // alter the container being walked.
  for (auto& [label, window] : std::exchange(impl_->windows, {})) {
    gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  // Replies still queued run while the loop drains; they see the shell gone.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Released after the windows and the drained tasks; rest_view may already have cleared it, which
  // this call tolerates.
  g_clear_object(&impl_->web_context);
}

int GtkShell::run(CommandHandler& commands, std::function<void()> on_ready) {
  impl_->commands = &commands;
  if (!impl_->find(impl_->context.main_window.label)) {
    if (auto created = impl_->create(impl_->context.main_window); !created) {
      std::fprintf(stderr, "Failed to create the main window: %s\n", created.error().c_str());
      return 101;
    }
  }
  if (on_ready) post_to_main(std::move(on_ready));
  // A quit before this point finds loop_running false and skips gtk_main_quit, so without this
  // check gtk_main would start and miss the request.
  if (impl_->stopped) return impl_->exit_code;
  // Set before gtk_main, so that a quit from inside the loop knows there is a loop to end.
  impl_->loop_running = true;
  {
    const EndSignalWatch end_signals(impl_->options.on_end_signal);
    gtk_main();
  }
  impl_->main.stop();
  impl_->commands = nullptr;
  return impl_->exit_code;
}

void GtkShell::run_pending_events() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

Result<void, std::string> GtkShell::run_on_main(std::function<Result<void, std::string>()> task) {
  return impl_->main.run([&] { return task(); });
}

void GtkShell::Impl::quit(int code) {
  exit_code = code;
  stopped = true;
  // The exchange lets only the first quit end the loop; a later one still replaces the exit code.
  if (loop_running.exchange(false)) gtk_main_quit();
}

void GtkShell::exit(int code) {
  post_to_main([impl = impl_.get(), alive = impl_->alive, code] {
    if (alive->load()) impl->quit(code);
  });
}

}  // namespace tovanel
