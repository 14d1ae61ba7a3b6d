#include "common/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/unicode_case.hpp"
#include "common/unique_fd.hpp"

namespace tovanel {
namespace {

TEST(WriteAll, APipeReceivesEveryByteOfAMessageLargerThanItsBuffer) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // Far beyond a pipe's 64 KiB: the writer waits for the reader again and again.
  std::string message(1 << 20, '\0');
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, n);
  });
  const auto wrote = write_all(write_end.get(), message);
  write_end = UniqueFd();
  reader.join();
  ASSERT_TRUE(wrote) << wrote.error();
  EXPECT_EQ(received, message);
}

TEST(WriteAll, AFailedWriteGivesTheSystemsReason) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // The read end cannot be written to.
  const auto wrote = write_all(read_end.get(), std::string("x"));
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error(), "Bad file descriptor");
}

TEST(AsciiLower, LowersOnlyAToZ) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"JPEG", "jpeg"},
      {"WebP", "webp"},
      {"a-Z_0@[`", "a-z_0@[`"},
      {"", ""},
      // Other bytes stay as they are, UTF-8 and ill-formed alike.
      {"\xC3\x89T\xC3\xA9", "\xC3\x89t\xC3\xA9"},
      {"\xFFQ", "\xFFq"},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tovanel
