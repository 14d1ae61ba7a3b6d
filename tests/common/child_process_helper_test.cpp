// The tests' own helper for helper programs (support/child_process): the
// programs it starts get the test's standard streams and no other descriptor,
// and what it keeps open itself does not pass to programs started later, so a
// reader of one child's output sees its end when that child ends.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/unique_fd.hpp"
#include "support/child_process.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;

// POSIX hands out the lowest free number, so the next descriptor made takes it.
int next_free_descriptor() {
  const UniqueFd probe(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  return probe.get();
}

// Both ends of a pipe the test leaves inheritable, as one that another thread
// is setting up for its own child is for a moment; numbered above the few
// that a listing program opens itself.
struct InheritablePipe {
  UniqueFd read_end;
  UniqueFd write_end;
  InheritablePipe() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    const UniqueFd read_low(ends[0]);
    const UniqueFd write_low(ends[1]);
    read_end.reset(::fcntl(ends[0], F_DUPFD, 50));
    write_end.reset(::fcntl(ends[1], F_DUPFD, 50));
  }
};

TEST(ChildProcessHelper, PassesOnlyTheStreamsAndKeepsItsOwnEndsFromLaterPrograms) {
  const InheritablePipe other;
  ASSERT_TRUE(other.read_end && other.write_end);
  const int output = next_free_descriptor();
  testing::ChildProcess child({"/bin/ls", "/proc/self/fd"});
  const int flags = ::fcntl(output, F_GETFD);
  ASSERT_GE(flags, 0) << "the output's read end is not descriptor " << output;
  EXPECT_TRUE(flags & FD_CLOEXEC) << "the output's read end would pass to the next program";

  const std::string listed = "\n" + child.read_all();
  EXPECT_EQ(child.wait(20s), 0);
  EXPECT_NE(listed.find("\n1\n"), std::string::npos) << listed;
  for (const int fd : {other.read_end.get(), other.write_end.get()}) {
    EXPECT_EQ(listed.find("\n" + std::to_string(fd) + "\n"), std::string::npos)
        << "the child got descriptor " << fd << ":" << listed;
  }
}

}  // namespace
}  // namespace tovanel
