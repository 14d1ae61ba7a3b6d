/*
 * Checks that one process at a time runs per data folder. ensure_single_instance tries to take a
 * file lock: the winner writes its process id and keeps the lock, while a loser sends the holder a
 * message over a Unix socket, asking it to open a path or to show its main window.
 * InstanceListener receives such messages and interpret_instance_message decides what they mean.
 * The fixture tests play both sides inside one process with controlled clocks and sleeps; the
 * SecondProcess tests start real processes, since inherited environment, kills and races cannot be
 * shown otherwise.
 */
#include "app/single_instance.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/instance_client.hpp"
#include "app/instance_listener.hpp"
#include "app/instance_message.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A helper program whose folder is set at build time. It reports on standard output, one line per
// event, such as "running", "waiting", "handed-over", "SHOW" or "VIEW:" with a path.
const std::string kProbe = std::string(TOVANEL_TEST_HELPER_DIR) + "/programs/instance/instance_probe";

// Surrounding white space and one leading plus are accepted. 4294967295 is the largest 32-bit
// value; the next number must be rejected rather than wrap round to 0, which would name a wrong
// process.
TEST(LockFile, ProcessIdParsing) {
  const struct {
    const char* content;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {"1234", 1234u},
      {" 1234\n", 1234u},
      {"+7", 7u},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"4294967296", std::nullopt},
      {"1 2", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_lock_pid(c.content), c.pid) << c.content;
}

TEST(InstanceMessage, Interpretation) {
  testing::TempDir dir;
  const auto photo = dir.path() / "photo.jpg";
  testing::write_file(photo, "x");
  fs::create_directory(dir.path() / "album.jpg");
  // Holds the time still, so the age limit can be tested to the second: a stamp 4 seconds old is
  // accepted, one 5 seconds old is not.
  FixedClock clock(std::chrono::system_clock::time_point(1'700'000'000s));
  // Asks for a regular file, not just the extension, which is why the folder named album.jpg is
  // turned down.
  auto viewable = [](const std::string& p) {
    return fs::is_regular_file(p) && fs::path(p).extension() == ".jpg";
  };
  const std::string view = "VIEW:" + photo.string();
  const struct {
    std::string message;
    InstanceRequest expected;
  } cases[] = {
      {view + "\n", OpenViewRequest{photo.string()}},
      {"  " + view + "  \n", OpenViewRequest{photo.string()}},
      {"VIEW:", std::monostate{}},
      {"VIEW:" + (dir.path() / "album.jpg").string(), std::monostate{}},
      {"view:" + photo.string(), std::monostate{}},
      {view + "\n" + view + "\n", std::monostate{}},  // the whole rest is one path
      {"1700000000", ShowMainRequest{}},
      {"1699999996", ShowMainRequest{}},
      {"1699999995", std::monostate{}},   // 5 s old
      {"1700000010", ShowMainRequest{}},  // in the future counts as fresh
      {"+1700000000", ShowMainRequest{}},
      {"", std::monostate{}},
      {"+", std::monostate{}},
      {"99999999999999999999", std::monostate{}},
      {"hello", std::monostate{}},
  };
  for (const auto& c : cases) {
    // Compares which kind of request came out; std::monostate stands for a message to be ignored.
    // The paths are compared separately below.
    EXPECT_EQ(interpret_instance_message(c.message, clock, viewable).index(), c.expected.index())
        << c.message;
    if (const auto* expected = std::get_if<OpenViewRequest>(&c.expected)) {
      EXPECT_EQ(
          std::get<OpenViewRequest>(interpret_instance_message(c.message, clock, viewable)).path,
          expected->path);
    }
  }
}

// Simulates several starts inside one test process. That works because the lock conflicts between
// two FileLock objects even in the same process; a lock owned by the process as a whole would let
// the second start succeed.
struct InstanceFixture : ::testing::Test {
  testing::TempDir base;
  MapEnvironment env{{{"APPDATA", base.path().string()}}};
  FixedClock clock{std::chrono::system_clock::time_point(1'700'000'000s)};
  // 4242 is the process id the code under test writes into the lock file, 300 ms its patience with
  // a silent instance, and the empty last field says that it replaces no earlier process. The
  // result refers to the fixture's clock, so it must not outlive the fixture.
  SingleInstanceDeps deps() {
    return SingleInstanceDeps{
        env, clock, 4242, 300ms, [](auto d) { std::this_thread::sleep_for(d); }, std::nullopt};
  }
  // Plays the running instance `pid`: its id in the lock file, the lock held.
  FileLock hold_lock_as(const std::string& pid) {
    // The caller has to keep the returned lock in a variable. Once it is destroyed, the pretended
    // instance has ended, whatever id the file still contains.
    const auto lock = instance_lock_file(env);
    fs::create_directories(lock.parent_path());
    auto held = FileLock::acquire(lock).value();
    EXPECT_TRUE(held.replace_content(pid));
    return held;
  }
};

TEST_F(InstanceFixture, StaleOrForeignLockBecomesTheRunningInstance) {
  const auto lock = instance_lock_file(env);
  fs::create_directories(lock.parent_path());
  // The id of our own test process: a live process, but it holds no lock.
  const std::string live = std::to_string(::getpid());
  // None of these contents matters while nobody holds the lock: empty, unreadable, not valid
  // UTF-8, or the id of a live process. live stays in scope for the loop because the list holds
  // plain pointers.
  for (const std::string content : {"", "garbage", "99", " 77\n", "\xff\xfe", live.c_str()}) {
    testing::write_file(lock, content);
    // check owns the lock and is destroyed at the end of each round, so the next round finds it
    // free again.
    auto check = ensure_single_instance(std::nullopt, deps());
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->role, InstanceRole::Running) << content;
    EXPECT_TRUE(check->lock.has_value());
    EXPECT_EQ(testing::read_file(lock), "4242");
  }
}

TEST_F(InstanceFixture, AFirstStartMakesTheApplicationFolderPrivate) {
  // The returned lock is released at the end of this statement; the folder it created stays and is
  // examined.
  ASSERT_TRUE(ensure_single_instance(std::nullopt, deps()));
  struct stat info {};
  ASSERT_EQ(::stat(instance_lock_file(env).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(InstanceFixture, TheRunningInstanceHoldsTheLockUntilItLetsGo) {
  auto first = ensure_single_instance(std::nullopt, deps());
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(first->role, InstanceRole::Running);
  // Nobody listens, so a second start finds the instance but cannot reach it.
  auto second = ensure_single_instance(std::nullopt, deps());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->role, InstanceRole::Unanswered);
  EXPECT_FALSE(second->lock.has_value());
  // Releases the lock but leaves the id in the file. The third start still becomes the running
  // instance, so it is the lock that decides, not the text.
  first->lock.reset();
  auto third = ensure_single_instance(std::nullopt, deps());
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(third->role, InstanceRole::Running);
}

TEST_F(InstanceFixture, LockFolderNotCreatableIsAnError) {
  // A plain file occupies the folder's name, so the folder cannot be created. The start must
  // report that instead of running without a lock.
  testing::write_file(base.path() / "com.tovanel.desktop", "a file in the way");
  EXPECT_FALSE(ensure_single_instance(std::nullopt, deps()));
}

TEST_F(InstanceFixture, HandsOverToAListeningInstanceAndKeepsTheLock) {
  const auto lock = instance_lock_file(env);
  // The listener alone does not make an instance count as running; the held lock is what sends the
  // starts below to the socket.
  const auto running = hold_lock_as("100");
  const auto socket = instance_socket_path(env);
  ASSERT_TRUE(make_private_folder(socket.parent_path()));
  // The listener calls back from its own thread, so every access to seen goes through this mutex.
  std::mutex seen_mutex;
  std::vector<std::string> seen;
  auto listener = InstanceListener::start(
      socket, clock, [](const std::string&) { return true; },
      [&](const InstanceRequest& request) {
        std::lock_guard<std::mutex> lock_seen(seen_mutex);
        seen.push_back(std::holds_alternative<ShowMainRequest>(request)
                           ? "SHOW"
                           : std::get<OpenViewRequest>(request).path);
      });
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_EQ(ensure_single_instance(std::nullopt, deps()).value().role, InstanceRole::HandedOver);
  // The predicate above accepts any path, so this file need not exist. The space in its name must
  // survive the trip.
  EXPECT_EQ(ensure_single_instance(fs::path("/pictures/a b.jpg"), deps()).value().role,
            InstanceRole::HandedOver);
  EXPECT_EQ(testing::read_file(lock), "100");
  // HandedOver says that the message was sent, not that it was handled, so the test waits for both
  // callbacks.
  testing::wait_until(
      [&] {
        std::lock_guard<std::mutex> lock_seen(seen_mutex);
        return seen.size() == 2;
      },
      60s);
  // Declared after listener and therefore released before the listener is destroyed, so a callback
  // still waiting for the mutex cannot block that destruction.
  std::lock_guard<std::mutex> lock_seen(seen_mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"SHOW", "/pictures/a b.jpg"}));
}

TEST_F(InstanceFixture, RunningButSilentInstanceIsNotTakenOver) {
  const auto lock = instance_lock_file(env);
  const auto running = hold_lock_as("100");
  // With the lock held and no socket to answer, the start gives up after its 300 ms and leaves the
  // other's id in the file.
  EXPECT_EQ(ensure_single_instance(std::nullopt, deps()).value().role, InstanceRole::Unanswered);
  EXPECT_EQ(testing::read_file(lock), "100");
}

TEST_F(InstanceFixture, ARestartWaitsForTheProcessItReplaces) {
  const auto lock = instance_lock_file(env);
  std::optional<FileLock> running = hold_lock_as("100");
  auto d = deps();
  // Marks the start as a restart of process 100, so it waits for that lock to come free instead of
  // handing over.
  d.replaced_pid = 100;
  int pauses = 0;
  // Stands in for time passing: the first two pauses change nothing and the third frees the lock.
  d.sleep = [&](auto) {
    if (++pauses == 3) running.reset();  // the old process ends
  };
  EXPECT_EQ(ensure_single_instance(std::nullopt, d).value().role, InstanceRole::Running);
  // Exactly three pauses mean that the lock was taken on the first try after its release, and that
  // the lock was tried again after each pause.
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(testing::read_file(lock), "4242");
}

// Wall time that moves only when the code under test sleeps; read from any thread.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::chrono::milliseconds since_epoch) : ms_(since_epoch.count()) {}
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms_.load()));
  }
  // Atomic because the test thread moves the time while the listener's thread may be reading it.
  void advance(std::chrono::milliseconds by) { ms_ += by.count(); }

 private:
  std::atomic<std::int64_t> ms_;
};

TEST_F(InstanceFixture, AnActivationIsStampedWhenItIsFinallySent) {
  const auto running = hold_lock_as("100");
  const auto socket = instance_socket_path(env);
  ASSERT_TRUE(make_private_folder(socket.parent_path()));
  // Half a second into a second, so 4.5 s later the start time reads 5 s old.
  SteppingClock stepping(1'700'000'000'500ms);
  std::atomic<int> shows{0};
  std::unique_ptr<InstanceListener> listener;
  auto d = deps();
  d.handover_patience = 5s;
  auto slept = 0ms;
  // Moves the clock instead of waiting. It also starts the listener from within the wait, so the
  // code under test meets an instance that becomes reachable halfway through its patience.
  d.sleep = [&](std::chrono::milliseconds pause) {
    stepping.advance(pause);
    slept += pause;
    // The running instance starts listening only 4.5 s after this start.
    if (slept >= 4500ms && !listener) {
      listener = InstanceListener::start(
                     socket, stepping, [](const std::string&) { return false; },
                     [&](const InstanceRequest& request) {
                       // Adds one for a request to show the window and nothing for any other
                       // request.
                       shows += std::holds_alternative<ShowMainRequest>(request);
                     })
                     .value();
    }
  };
  // Built anew because d refers to the fixture's still clock, and a reference cannot be pointed
  // elsewhere afterwards; just the sleep function is taken over from d.
  const SingleInstanceDeps stepped{env, stepping, 4242, 5s, d.sleep, std::nullopt};
  EXPECT_EQ(ensure_single_instance(std::nullopt, stepped).value().role, InstanceRole::HandedOver);
  testing::wait_until([&] { return shows != 0; }, 60s);
  // The start begins at 1700000000.5, which reads as 1700000000, and the listener appears at
  // 1700000005.0. A stamp taken at the start would then be 5 seconds old and ignored, so a show
  // proves that the stamp was made at sending.
  EXPECT_EQ(shows, 1);
}

TEST_F(InstanceFixture, ARestartNeverHandsOverToAPredecessorThatStaysAlive) {
  const auto lock = instance_lock_file(env);
  const auto running = hold_lock_as("100");
  const auto socket = instance_socket_path(env);
  ASSERT_TRUE(make_private_folder(socket.parent_path()));
  std::atomic<int> requests{0};
  // A working listener is there on purpose: a hand-over would succeed if it were tried, so its
  // absence is the start's own choice.
  auto listener = InstanceListener::start(
      socket, clock, [](const std::string&) { return true; },
      [&](const InstanceRequest&) { ++requests; });
  ASSERT_TRUE(listener);
  auto d = deps();
  d.replaced_pid = 100;
  int pauses = 0;
  // Counts the pauses without waiting and never frees the lock, so the restart runs through its
  // whole patience.
  d.sleep = [&](auto) { ++pauses; };
  const auto check = ensure_single_instance(std::nullopt, d);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->role, InstanceRole::ReplacedStillRunning);
  // Ten seconds over 100 pauses makes 100 ms each.
  EXPECT_EQ(pauses, 100) << "ten seconds of waiting";
  EXPECT_EQ(testing::read_file(lock), "100");
  // The listener serves one connection after another: once a message sent
  // now has arrived, any the check had sent would have come first.
  ASSERT_TRUE(send_instance_message(socket, activation_message(clock), 1s));
  testing::wait_until([&] { return requests != 0; }, 60s);
  // The one request is the message sent just above; a second would mean that the restart had also
  // contacted its predecessor.
  EXPECT_EQ(requests, 1);
}

TEST_F(InstanceFixture, ALockFileThatCannotBeWrittenGivesTheSystemsReason) {
  const auto lock = instance_lock_file(env);
  // Creates the parent folder too, so it is the opening of the lock file that fails, with EISDIR,
  // and not the step before it.
  fs::create_directories(lock);  // a folder where the file belongs
  const auto check = ensure_single_instance(std::nullopt, deps());
  ASSERT_FALSE(check);
  // The message is the path followed by the system's text, so the user can see which file is in
  // the way.
  EXPECT_EQ(check.error(), lock.string() + ": " + std::strerror(EISDIR));
}

TEST(InstanceListener, SilentConnectionDoesNotBlockTheNextOne) {
  testing::TempDir dir;
  const auto socket = dir.path() / "instance.sock";
  // Still: the activation stays fresh however long it waits, so only the
  // silent connection's end lets it through.
  FixedClock clock(std::chrono::system_clock::time_point(1'700'000'000s));
  std::atomic<int> shows{0};
  // The 200 ms limit lets the listener drop a client that says nothing. The socket mode 0600 keeps
  // it to the owner.
  auto listener = InstanceListener::start(
      socket, clock, [](const std::string&) { return false; },
      [&](const InstanceRequest&) { ++shows; }, InstanceListener::Options{0600, 200ms});
  ASSERT_TRUE(listener);
  // Connect and say nothing.
  testing::ChildProcess silent(
      {"/usr/bin/python3", "-c",
       "import socket,sys,time\n"
       "s=socket.socket(socket.AF_UNIX)\n"
       "s.connect(sys.argv[1]); print('connected', flush=True); time.sleep(600)",
       socket.string()});
  // Waiting for this line makes sure the silent client is connected before the activation is sent.
  // It then sleeps for 600 seconds, far beyond the 60 second wait below, so it does not free the
  // listener by leaving.
  ASSERT_EQ(silent.read_line(60s), "connected");
  ASSERT_TRUE(send_instance_message(socket, activation_message(clock), 100ms));
  testing::wait_until([&] { return shows != 0; }, 60s);
  EXPECT_EQ(shows, 1);
}

TEST(SecondProcess, HandsOverAbsolutePathAndExitsZero) {
  testing::TempDir base;
  testing::TempDir pictures;
  const auto photo = pictures.path() / "sea.jpg";
  testing::write_file(photo, "x");
  // Both variables point into the temporary folder, so neither the lock nor the socket can meet
  // those of an instance the user is running.
  const std::map<std::string, std::string> env = {{"APPDATA", base.path().string()},
                                                  {"XDG_RUNTIME_DIR", base.path().string()}};
  testing::ChildProcess first({kProbe, "ensure"}, env);
  // Reading "running" first guarantees that the lock is taken before the second process starts;
  // otherwise the second could win it.
  ASSERT_EQ(first.read_line(60s), "running");
  // A relative path given to the second process reaches the first as absolute.
  testing::ChildProcess second(
      {"/usr/bin/env", "-C", pictures.path().string(), kProbe, "ensure", "sea.jpg"}, env);
  // The second process started in the pictures folder, where "sea.jpg" is meaningful. The first
  // runs elsewhere, so the path has to be made absolute before it is sent.
  EXPECT_EQ(second.wait(60s), 0);
  EXPECT_EQ(second.read_all(), "handed-over\n");
  EXPECT_EQ(first.read_line(60s), "VIEW:" + photo.string());
  // Without a file the third start asks the same running instance to show its window.
  testing::ChildProcess third({kProbe, "ensure"}, env);
  EXPECT_EQ(third.wait(60s), 0);
  EXPECT_EQ(first.read_line(60s), "SHOW");
}

TEST(SecondProcess, ASlowClientIsCutOffAfterOneSecondInAll) {
  testing::TempDir base;
  const auto photo = base.path() / "sea.jpg";
  testing::write_file(photo, "x");
  const std::map<std::string, std::string> env = {{"APPDATA", base.path().string()},
                                                  {"XDG_RUNTIME_DIR", base.path().string()}};
  testing::ChildProcess first({kProbe, "ensure"}, env);
  ASSERT_EQ(first.read_line(60s), "running");
  // One byte every 0.9 s: each read alone would be within a one-second limit,
  // and a listener that gave each read its own would serve this client until
  // it gave up, two minutes on, holding the next start's hand-over that long.
  // Who ended the connection tells the two apart, whatever the machine's load.
  testing::ChildProcess slow(
      {"/usr/bin/python3", "-c",
       "import socket,sys,time\n"
       "s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); start=time.monotonic()\n"
       "print('connected', flush=True); s.settimeout(0.9)\n"
       "while time.monotonic()-start < 120:\n"
       "  try:\n"
       "    s.send(b'1')\n"
       "    if s.recv(1) == b'': break\n"
       "  except socket.timeout: continue\n"
       "  except OSError: break\n"
       "else:\n"
       "  print('gave up', flush=True); sys.exit()\n"
       "print('cut off', flush=True)\n",
       (base.path() / "com.tovanel.desktop" / "instance.sock").string()});
  // From here the slow client occupies the listener, so the second start below has to get through
  // behind it.
  ASSERT_EQ(slow.read_line(60s), "connected");
  testing::ChildProcess second({kProbe, "ensure", photo.string()}, env);
  // The script prints "cut off" when the connection ends under it, and "gave up" through the
  // loop's else branch when its own 120 seconds run out. Waiting 180 seconds leaves room to read
  // either answer.
  EXPECT_EQ(slow.read_line(180s), "cut off");
  EXPECT_EQ(first.read_line(60s), "VIEW:" + photo.string());
  EXPECT_EQ(second.wait(60s), 0);
}

TEST(SecondProcess, OfTwoSimultaneousStartsExactlyOneRuns) {
  // A race may go well by chance, so it is repeated, each time with a fresh folder and thus no
  // lock file.
  for (int round = 0; round < 30; ++round) {
    testing::TempDir base;
    // A shared start time 300 ms ahead, handed to both probes, lets them reach the lock close
    // together although they are launched one after the other.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                        (std::chrono::system_clock::now() + 300ms).time_since_epoch())
                        .count();
    const std::map<std::string, std::string> env = {{"APPDATA", base.path().string()},
                                                    {"XDG_RUNTIME_DIR", base.path().string()},
                                                    {"PROBE_START_AT_MS", std::to_string(at)}};
    testing::ChildProcess one({kProbe, "ensure"}, env);
    testing::ChildProcess two({kProbe, "ensure"}, env);
    // The outcome each reports; the winner may print the other's activation first.
    const auto outcome = [](testing::ChildProcess& probe) {
      // The winner may receive the loser's request before it reports its own role; one such line
      // is skipped. A probe that prints nothing shows up as "(nothing)" in the comparison.
      auto line = probe.read_line(60s);
      if (line == "SHOW") line = probe.read_line(60s);
      return line.value_or("(nothing)");
    };
    std::vector<std::string> outcomes = {outcome(one), outcome(two)};
    // Either process may win, so the order is removed; sorted, "handed-over" comes before
    // "running".
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"handed-over", "running"})) << "round " << round;
  }
}

TEST(SecondProcess, ARestartTakesOverOnceTheProcessItReplacesHasEnded) {
  testing::TempDir base;
  const std::map<std::string, std::string> env = {{"APPDATA", base.path().string()},
                                                  {"XDG_RUNTIME_DIR", base.path().string()}};
  // Held by pointer so that the process can be ended at a chosen moment, while the rest of the
  // test goes on.
  auto old =
      std::make_unique<testing::ChildProcess>(std::vector<std::string>{kProbe, "ensure"}, env);
  ASSERT_EQ(old->read_line(60s), "running");
  auto restarted_env = env;
  // Names the process being replaced. Without this variable the new process would treat the old
  // one as a normal running instance and hand over to it.
  restarted_env[std::string(kRestartedFromVariable)] = std::to_string(old->pid());
  testing::ChildProcess restarted({kProbe, "ensure"}, restarted_env);
  // Shows that the restart met the lock while the old process was still alive; killing it earlier
  // would test an ordinary first start.
  ASSERT_EQ(restarted.read_line(60s), "waiting");
  old.reset();  // killed: its lock goes with it
  EXPECT_EQ(restarted.read_line(60s), "running");
  // Uses the environment without the restart variable, so it is an ordinary start, and it must
  // reach the new instance rather than the old one.
  testing::ChildProcess later({kProbe, "ensure"}, env);
  EXPECT_EQ(later.wait(60s), 0);
  EXPECT_EQ(restarted.read_line(60s), "SHOW");
}

TEST(SecondProcess, StaleLockOrForeignProgramStartsAsFirstInstance) {
  testing::TempDir base;
  const std::map<std::string, std::string> env = {{"APPDATA", base.path().string()},
                                                  {"XDG_RUNTIME_DIR", base.path().string()}};
  const auto lock = base.path() / "com.tovanel.desktop" / ".instance.lock";
  fs::create_directories(lock.parent_path());
  // Our own test process is "another program" for the probe.
  for (const std::string& pid : {std::string("999999"), std::to_string(::getpid())}) {
    testing::write_file(lock, pid);
    testing::ChildProcess probe({kProbe, "ensure"}, env);
    EXPECT_EQ(probe.read_line(60s), "running");
    // Read after "running" has been printed, while the probe still lives. The probe is ended with
    // the loop round, which frees the lock for the next id.
    EXPECT_EQ(testing::read_file(lock), std::to_string(probe.pid()));
  }
}

TEST(InstanceListener, RefusesAnotherUsersProcess) {
  // Changing to another user takes root rights, so the test is skipped without them.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // A world-reachable folder and socket, so only the peer check can refuse.
  const fs::path shared =
      fs::temp_directory_path() / ("tovanel-peer-" + std::to_string(::getpid()));
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  // Copied here with open permissions because nobody may be unable to reach the build folder.
  const auto probe_copy = shared / "instance_probe";
  fs::copy_file(kProbe, probe_copy, fs::copy_options::overwrite_existing);
  ::chmod(probe_copy.c_str(), 0755);
  const auto socket = shared / "instance.sock";
  SystemClock clock;
  std::atomic<int> shows{0};
  // Mode 0666 lets other users connect, which the refusal being tested depends on.
  auto listener = InstanceListener::start(
      socket, clock, [](const std::string&) { return false; },
      [&](const InstanceRequest&) { ++shows; }, InstanceListener::Options{0666, 1s});
  ASSERT_TRUE(listener);
  const std::string now = activation_message(clock);
  testing::ChildProcess foreign({"/usr/sbin/runuser", "-u", "nobody", "--", probe_copy.string(),
                                 "send", socket.string(), now});
  // The refusal may close the connection before or after the client writes.
  EXPECT_TRUE(foreign.read_line(60s).has_value());
  EXPECT_EQ(foreign.wait(60s), 0);
  // The same message from our own user goes through. Connections are served
  // in turn, so the foreign one was dealt with before it: one show in all.
  ASSERT_TRUE(send_instance_message(socket, activation_message(clock), 1s));
  testing::wait_until([&] { return shows != 0; }, 60s);
  EXPECT_EQ(shows, 1);
  // Stops the listener before its socket's folder is deleted.
  listener->reset();
  fs::remove_all(shared);
}

}  // namespace
}  // namespace tovanel
