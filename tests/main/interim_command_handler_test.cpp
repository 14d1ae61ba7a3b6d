/*
 * Drives the command handler with a recording shell and opener in place of the desktop, then
 * compares the reply and what the fakes recorded. Fixture wires these into an AppContext and makes
 * a call synchronous: it passes a WaitingResponder along with the command and blocks until resolve
 * or reject has stored a reply.
 */
#include "main/interim_command_handler.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "common/clock.hpp"
#include "fakes/window_recording_shell.hpp"

namespace tovanel {
namespace {

class RecordingOpener final : public Opener {
 public:
  std::vector<std::string> opened;
  std::expected<void, std::string> open(std::string_view target) override {
    opened.emplace_back(target);
    return {};
  }
};

class WaitingResponder final : public Responder {
 public:
  void resolve(std::string json) override { finish("resolve " + json); }
  void reject(std::string text) override { finish("reject " + text); }
  std::string wait() {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a reply given before wait() is reached is not
    // missed, and a spurious wake-up does not end the wait.
    done_.wait(lock, [&] { return !reply_.empty(); });
    return reply_;
  }

 private:
  void finish(std::string reply) {
    std::lock_guard lock(mutex_);
    // The first reply wins. The "resolve " or "reject " prefix keeps the stored text non-empty
    // even for an empty answer, so an empty reply_ can stand for "not answered yet".
    if (reply_.empty()) reply_ = std::move(reply);
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  std::string reply_;
};

struct Fixture {
  testing::WindowRecordingShell shell;
  AppState state;
  WorkerPool pool;
  MapEnvironment env;
  UnpackagedIdentity package;
  FixedClock clock{std::chrono::system_clock::time_point{}};
  RecordingOpener opener;
  // Declared last because members are initialised in declaration order and this one is built from
  // those above.
  AppContext app{shell, state, pool, env, package, clock, opener};

  std::string call(CommandHandler& handler, std::string name,
                   nlohmann::json args = nlohmann::json::object()) {
    auto responder = std::make_shared<WaitingResponder>();
    handler.handle(CommandCall{std::move(name), std::move(args), "main"}, responder);
    return responder->wait();
  }
};

TEST(InterimCommandHandler, ReadySignalShowsMainOnlyThroughAnOpenGate) {
  Fixture open;
  InterimCommandHandler opened(open.app, MainWindowGate{true});
  EXPECT_EQ(open.call(opened, "notify_main_ready"), "resolve null");
  EXPECT_EQ(open.shell.recorded(), std::vector<std::string>{"show main"});

  Fixture shut;
  InterimCommandHandler closed(shut.app, MainWindowGate{false});
  EXPECT_EQ(shut.call(closed, "notify_main_ready"), "resolve null");
  EXPECT_TRUE(shut.shell.recorded().empty());
}

TEST(InterimCommandHandler, ExternalAddressesAndUnknownNames) {
  Fixture f;
  InterimCommandHandler handler(f.app, MainWindowGate{});
  EXPECT_EQ(f.call(handler, "open_external_url", {{"url", "https://example.org"}}), "resolve null");
  EXPECT_EQ(
      f.call(handler, "open_external_url", {{"url", "javascript:x"}}),
      R"(reject {"code":"EXTERNAL_OPEN_FAILED","params":{"error":"URL scheme not allowed"}})");
  // One entry after two calls: the refused address did not get as far as the opener.
  EXPECT_EQ(f.opener.opened, std::vector<std::string>{"https://example.org"});
  EXPECT_EQ(f.call(handler, "get_bootstrap"), "reject Command get_bootstrap not found");
}

}  // namespace
}  // namespace tovanel
