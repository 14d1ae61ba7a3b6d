// Running outside programs: arguments as given, the environment in full,
// no inherited descriptors, and a time limit that ends the whole group.
#include "common/process_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/unique_fd.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

// The 20 s limit keeps a hanging program from stalling the tests; cases that need other limits or
// an environment change the returned request.
ProcessRequest request(std::filesystem::path program, std::vector<std::string> arguments) {
  ProcessRequest r;
  r.program = std::move(program);
  r.arguments = std::move(arguments);
  r.capture_output = true;
  r.timeout = 20s;
  return r;
}

// Gone, or a zombie waiting for the process that adopted it.
bool process_gone(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  const std::string text = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold blanks and parentheses, so the last ")" is the one
  // that ends it, and the state letter stands two places on. In "12 (a) b) Z 1" the last ")" is at
  // 8 and the "Z" at 10.
  const auto close = text.rfind(')');
  return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

TEST(ProcessRun, ArgumentsEnvironmentAndStreams) {
  struct Case {
    const char* what;
    ProcessRequest request;
    std::optional<int> exit_code;
    std::string output;
  };
  ProcessRequest only_env = request("/usr/bin/env", {});
  only_env.environment = {"ONLY=1"};
  const Case cases[] = {
      {"arguments reach it untouched, no shell reads them",
       request("/bin/echo", {"a b", "$HOME", "*", "`id`"}), 0, "a b $HOME * `id`\n"},
      {"its exit code", request("/bin/sh", {"-c", "exit 3"}), 3, ""},
      {"standard error apart from output", request("/bin/sh", {"-c", "echo out; echo err >&2"}), 0,
       "out\n"},
      {"nothing of this process's environment", only_env, 0, "ONLY=1\n"},
      {"standard input is empty", request("/bin/cat", {}), 0, ""},
  };
  for (const Case& c : cases) {
    const auto ran = run_process(c.request);
    ASSERT_TRUE(ran) << c.what << ": " << ran.error().message;
    EXPECT_EQ(ran->exit_code, c.exit_code) << c.what;
    EXPECT_EQ(ran->output, c.output) << c.what;
  }
  const auto err = run_process(request("/bin/sh", {"-c", "echo out; echo err >&2"}));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->errors, "err\n");

  // The shell kills itself, so there is no exit code to report and the signal's number is given
  // instead.
  const auto killed = run_process(request("/bin/sh", {"-c", "kill -9 $$"}));
  ASSERT_TRUE(killed);
  EXPECT_FALSE(killed->exit_code.has_value());
  EXPECT_EQ(killed->signal, SIGKILL);
}

TEST(ProcessRun, OutputBeyondTheLimitIsDropped) {
  // The loop prints 2000 lines of 11 bytes, 22000 in all, of which 100 are kept. Exit code 0 shows
  // that the program was still allowed to finish: going over the limit is not an error.
  ProcessRequest r = request("/bin/sh", {"-c",
                                         "i=0; while [ $i -lt 2000 ]; do echo 0123456789; "
                                         "i=$((i+1)); done"});
  r.output_limit = 100;
  const auto ran = run_process(r);
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->exit_code, 0);
  EXPECT_EQ(ran->output.size(), 100u);
}

// F_DUPFD takes the lowest free number from 50 up and leaves close-on-exec unset, so the copy
// would survive into the child if nothing kept it out.
TEST(ProcessRun, NoDescriptorOfOursReachesTheChild) {
  testing::TempDir dir;
  const UniqueFd opened(::open((dir.path() / "open").c_str(), O_CREAT | O_WRONLY, 0600));
  ASSERT_TRUE(opened);
  // Above the few the listing program opens itself, and inheritable.
  const UniqueFd leaky(::fcntl(opened.get(), F_DUPFD, 50));
  ASSERT_TRUE(leaky);
  const auto ran = run_process(request("/bin/ls", {"/proc/self/fd"}));
  ASSERT_TRUE(ran) << ran.error().message;
  // The newline put in front lets the first entry match as a whole line too. Searching for the
  // number between two newlines keeps 50 from being found inside 150.
  std::string listed = "\n" + ran->output;
  EXPECT_EQ(listed.find("\n" + std::to_string(leaky.get()) + "\n"), std::string::npos)
      << ran->output;
}

TEST(ProcessRun, StartFailuresAndTheTimeLimit) {
  const auto missing = run_process(request("/nonexistent/program", {}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ProcessError::Kind::StartFailed);

  // The program and what it started are both ended at the limit. The shell
  // names them before it waits; a limit that came first (a loaded machine)
  // is tried again twice as long, since the check needs the names.
  testing::TempDir dir;
  const auto pid_file = dir.path() / "pids";
  // In the script, $$ is the shell and $! the sleeper. The names are written to a second file and
  // then moved into place, so the test reads either both or none. The final wait keeps the shell
  // alive until the limit.
  ProcessRequest hang = request(
      "/bin/sh", {"-c", "/bin/sleep 600 & echo $$ $! > '" + pid_file.native() + ".new'; /bin/mv '" +
                            pid_file.native() + ".new' '" + pid_file.native() + "'; wait"});
  pid_t shell = 0;
  pid_t sleeper = 0;
  // The limit doubles from 300 ms, giving at most nine tries, the last at 76.8 s. If the file is
  // not there yet, the read leaves both ids at 0 and the loop goes on.
  for (hang.timeout = 300ms; hang.timeout <= 120s && sleeper == 0; hang.timeout *= 2) {
    const auto hung = run_process(hang);
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().kind, ProcessError::Kind::TimedOut);
    std::ifstream(pid_file) >> shell >> sleeper;
  }
  ASSERT_GT(shell, 0);
  ASSERT_GT(sleeper, 0);
  // The shell has to be gone as soon as run_process returns. The sleeper, whose parent has ended,
  // is given time to disappear.
  EXPECT_TRUE(process_gone(shell));
  EXPECT_TRUE(testing::wait_until([&] { return process_gone(sleeper); }, 60s));
}

TEST(ProcessRun, ProgramLookUpTakesOnlyAbsoluteEntries) {
  testing::TempDir dir;
  // The mode is set by chmod after writing, so the umask has no say in it.
  const auto make = [&](const std::string& folder, mode_t mode) {
    std::filesystem::create_directories(dir.path() / folder);
    const auto file = dir.path() / folder / "tool";
    testing::write_file(file, "#!/bin/sh\n");
    ::chmod(file.c_str(), mode);
    return file;
  };
  make("plain", 0644);
  std::filesystem::create_directories(dir.path() / "folder" / "tool");
  const auto good = make("good", 0755);
  const auto later = make("later", 0755);
  const std::string d = dir.path().native();
  struct Case {
    std::string path_value;
    std::optional<std::filesystem::path> found;
  };
  // Entries that hold no usable program are passed over, and the first that does wins: "later" is
  // found when it stands before "good". The empty entries in "::" are skipped as well.
  const Case cases[] = {
      {"", std::nullopt},
      {d + "/plain", std::nullopt},   // not executable
      {d + "/folder", std::nullopt},  // a folder of that name
      {d + "/plain:" + d + "/folder:" + d + "/good:" + d + "/later", good},
      {"::" + d + "/later:" + d + "/good", later},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_program_on_path("tool", c.path_value), c.found) << c.path_value;
  }
  // An executable good/tool does exist below this folder, but a name with a slash in it is not
  // looked up.
  EXPECT_EQ(find_program_on_path("good/tool", d), std::nullopt);

  // A relative entry would be read from the current folder: never searched.
  const auto back = std::filesystem::current_path();
  // From this folder the entries "good" and "later" would each lead to an executable tool, so
  // finding none shows that they were skipped. The current folder belongs to the whole process and
  // is put back for the tests that follow.
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(find_program_on_path("tool", "good:later:."), std::nullopt);
  std::filesystem::current_path(back);
}

}  // namespace
}  // namespace tovanel
