// Programs that may outlive this one (what the opener starts, the program
// started in this one's place) get its standard streams and no other of its
// descriptors, inheritable or not.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "common/result.hpp"
#include "common/unique_fd.hpp"
#include "platform/opener.hpp"
#include "platform/process_restart.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

namespace fs = std::filesystem;

// A script that writes the descriptors it holds into the file named by its
// first argument.
constexpr const char* kListing = "#!/bin/sh\nexec ls /proc/self/fd > \"$1\"\n";

TEST(ChildDescriptors, ALongLivedChildGetsNoneOfOursButItsStreams) {
  testing::TempDir temp;
  const fs::path script = temp.path() / "list-descriptors";
  testing::write_file(script, kListing);
  fs::permissions(script, fs::perms::owner_all);
  // Inheritable, and numbered above the few the listing program opens itself.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd read_low(ends[0]);
  const UniqueFd write_low(ends[1]);
  const UniqueFd read_end(::fcntl(ends[0], F_DUPFD, 50));
  const UniqueFd write_end(::fcntl(ends[1], F_DUPFD, 50));
  ASSERT_TRUE(read_end && write_end);

  struct Case {
    const char* road;
    std::function<Result<void, std::string>(const fs::path& out)> start;
  };
  const Case cases[] = {
      {"the opener",
       [&](const fs::path& out) {
         return XdgOpener(current_environment(), script.string()).open(out.string());
       }},
      {"a restart",
       [&](const fs::path& out) -> Result<void, std::string> {
         const auto pid = start_replacement(script, {"list-descriptors", out.string()},
                                            current_environment(), 1);
         if (!pid) return std::unexpected(pid.error());
         int status = 0;
         if (::waitpid(*pid, &status, 0) != *pid || !WIFEXITED(status) ||
             WEXITSTATUS(status) != 0) {
           return std::unexpected("the listing failed");
         }
         return {};
       }},
  };
  for (const Case& c : cases) {
    const fs::path out = temp.path() / (std::string(c.road) + ".txt");
    const auto started = c.start(out);
    ASSERT_TRUE(started) << c.road << ": " << started.error();
    const std::string listed = "\n" + testing::read_file(out);
    EXPECT_NE(listed.find("\n2\n"), std::string::npos) << c.road << listed;
    for (const int fd : {read_end.get(), write_end.get()}) {
      EXPECT_EQ(listed.find("\n" + std::to_string(fd) + "\n"), std::string::npos)
          << c.road << " got descriptor " << fd << ":" << listed;
    }
  }
}

}  // namespace
}  // namespace tovanel
