// Starting the program anew from the same executable and arguments.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/process_restart.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {

void GtkShell::restart() {
  const auto& options = impl_->options;
  const std::filesystem::path executable =
      options.executable.empty() ? std::filesystem::path("/proc/self/exe") : options.executable;
  std::vector<std::string> arguments =
      options.argv.empty() ? std::vector<std::string>{"tovanel-desktop"} : options.argv;
  const std::vector<std::string> environment =
      options.environment.empty() ? current_environment() : options.environment;
  // The new process must wait for this one rather than hand over to it.
  auto started = start_replacement(executable, std::move(arguments), environment, ::getpid());
  if (!started) {
    std::fprintf(stderr, "restart failed: %s\n", started.error().c_str());
    return;
  }
  exit(0);
}

}  // namespace tovanel
