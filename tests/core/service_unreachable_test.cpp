// The page's error for a request without a reply, from the failures the
// transport really gives: the service out of reach, or not answering in time.
#include "core/service_unreachable.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_backend.hpp"

namespace tovanel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;

TEST(ServiceUnreachable, ATimeLimitIsNoAnswerAndEverythingElseIsOutOfReach) {
  FakeBackend backend;
  backend.hold("/held");
  backend.set_reply("/cut", {.body = "{\"groups\":[]}", .cut_off_after = std::size_t{2}});
  struct Case {
    const char* name;
    std::string url;
    const char* code;
  };
  const std::vector<Case> cases{
      {"nothing listening", "http://127.0.0.1:1/x", kServiceUnreachable},
      {"a refused address", "http://example.invalid/x", kServiceUnreachable},
      {"a reply broken off", backend.url() + "/cut", kServiceUnreachable},
      {"no reply in time", backend.url() + "/held", kServiceNoAnswer},
  };
  auto client = HttpClient::create({.total_timeout = 300ms}).value();
  for (const auto& c : cases) {
    const auto reply = client.get(c.url);
    ASSERT_FALSE(reply) << c.name;
    EXPECT_EQ(command_error_to_json(unreachable_service_error(reply.error())),
              std::string(R"({"code":")") + c.code + R"("})")
        << c.name << ": " << reply.error().text;
  }
  backend.release("/held");
}

}  // namespace
}  // namespace tovanel
