// Test helper. "ensure [file]": runs the single-instance check; when it becomes
// the running instance it prints "running", listens and prints each request as
// "VIEW:<path>" or "SHOW" until it is killed.
// Otherwise it prints the outcome and exits 0. "send <socket> <text>": sends
// one raw message and prints "sent" or the error.
// PROBE_START_AT_MS (milliseconds since 1970) holds the check back until then,
// so that a test can start several probes at one instant.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/instance_client.hpp"
#include "app/instance_listener.hpp"
#include "app/single_instance.hpp"
#include "common/clock.hpp"
#include "common/environment.hpp"
#include "viewer/viewable.hpp"

using namespace tovanel;

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "send" && argc == 4) {
    auto sent = send_instance_message(argv[2], argv[3], std::chrono::milliseconds(200));
    std::printf("%s\n", sent ? "sent" : sent.error().c_str());
    return 0;
  }
  if (mode != "ensure") return 2;
  if (const char* at = std::getenv("PROBE_START_AT_MS")) {
    std::this_thread::sleep_until(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(at))));
  }
  ProcessEnvironment env;
  SystemClock clock;
  std::optional<std::filesystem::path> file;
  if (argc > 2) file = std::filesystem::absolute(argv[2]);
  SingleInstanceDeps deps{env,
                          clock,
                          static_cast<std::uint32_t>(::getpid()),
                          std::chrono::seconds(5),
                          [](auto d) { std::this_thread::sleep_for(d); },
                          std::nullopt};
  if (const auto from = env.get(kRestartedFromVariable)) {
    deps.replaced_pid = parse_lock_pid(*from);
    // A restart tells once that it waits for the process it replaces.
    deps.sleep = [told = false](std::chrono::milliseconds pause) mutable {
      if (!told) {
        std::printf("waiting\n");
        told = true;
      }
      std::this_thread::sleep_for(pause);
    };
  }
  // Holds the instance lock while the probe runs.
  const auto check = ensure_single_instance(file, deps);
  if (!check) {
    std::fprintf(stderr, "Failed to ensure single instance: %s\n", check.error().c_str());
    return 1;
  }
  switch (check->role) {
    case InstanceRole::Running:
      break;
    case InstanceRole::HandedOver:
      std::printf("handed-over\n");
      return 0;
    case InstanceRole::Unanswered:
      std::printf("unanswered\n");
      return 0;
    case InstanceRole::ReplacedStillRunning:
      std::printf("replaced-still-running\n");
      return 0;
  }
  const auto socket = instance_socket_path(env);
  if (auto made = make_private_folder(socket.parent_path()); !made) return 3;
  auto listener = InstanceListener::start(
      socket, clock, [](const std::string& p) { return is_viewable_image_file(p); },
      [](const InstanceRequest& request) {
        if (const auto* view = std::get_if<OpenViewRequest>(&request)) {
          std::printf("VIEW:%s\n", view->path.c_str());
        } else {
          std::printf("SHOW\n");
        }
      });
  if (!listener) {
    std::printf("listen failed: %s\n", listener.error().c_str());
    return 4;
  }
  std::printf("running\n");
  for (;;) ::pause();
}
