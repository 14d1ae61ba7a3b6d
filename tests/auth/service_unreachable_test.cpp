// Sign-in, sign-up and the availability checks against a backend that gives
// no answer: the page gets one code without the transport's text, which goes
// to the log.
#include "auth/service_unreachable.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auth/availability.hpp"
#include "auth/sign_in.hpp"
#include "auth/sign_up.hpp"
#include "common/failure_of.hpp"
#include "fakes/app_with_backend.hpp"
#include "support/temp_dir.hpp"

namespace tovanel {
namespace {

using testing::AppWithBackend;

// A text that would not turn up in a log by chance, so finding it there means the password was
// written out.
constexpr const char* kPassword = "hunter2-secret";

TEST(ServiceUnreachable, EveryRequestWithoutAnAnswerSaysSoAndLogsTheCause) {
  // Each entry wraps one request in the same signature by dropping its success value and keeping
  // the error. The name is also the start of the expected log line, so both availability checks
  // share one.
  const struct {
    const char* request;
    std::function<Result<void, CommandError>(AppContext&)> call;
  } requests[] = {
      {"sign-in",
       [](AppContext& app) -> Result<void, CommandError> {
         auto result = login(app, "user-1", kPassword);
         if (!result) return failure_of(result);
         return {};
       }},
      {"sign-up",
       [](AppContext& app) -> Result<void, CommandError> {
         auto result = signup_pc(app, {"user-1", kPassword, "Kim", "kimmy", "010-1234-5678",
                                       "Seoul", std::nullopt, std::nullopt});
         if (!result) return failure_of(result);
         return {};
       }},
      {"availability check",
       [](AppContext& app) -> Result<void, CommandError> {
         auto result = check_user_id_available(app, "user-1");
         if (!result) return failure_of(result);
         return {};
       }},
      {"availability check",
       [](AppContext& app) -> Result<void, CommandError> {
         auto result = check_nickname_available(app, "kimmy");
         if (!result) return failure_of(result);
         return {};
       }},
  };
  // A port nothing listens on, and an address the client refuses to reach.
  for (const char* backend : {"https://127.0.0.1:1", "http://example.invalid"}) {
    for (const auto& r : requests) {
      SCOPED_TRACE(std::string(r.request) + " to " + backend);
      // A new application for every pair, so the log and the store hold only what this one request
      // left behind.
      AppWithBackend data;
      // Has to be set before the call, which reads the address from the environment.
      data.app.env.set("MYRTEL_BACKEND_URL", backend);
      const auto result = r.call(data.context());
      ASSERT_FALSE(result);
      EXPECT_EQ(text(result.error()), R"({"code":"SERVICE_UNREACHABLE"})");

      // The page's error carries no detail, so the log is the only place left to learn why the
      // request failed.
      const std::string log = testing::read_file(data.dirs().logs / kAuthLogFile);
      const std::string line = std::string(r.request) + " request failed: ";
      const auto at = log.find(line);
      ASSERT_NE(at, std::string::npos) << log;
      // Asks for at least two characters after the prefix. The one for sign-in is 24 long, so at
      // position 0 the log must be longer than 25, and a line break alone is not enough.
      EXPECT_GT(log.size(), at + line.size() + 1) << "the cause follows: " << log;
      EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
      // With no answer there is no session, so not even the user id may have been stored.
      EXPECT_TRUE(data.store_is_empty());
    }
  }
}

}  // namespace
}  // namespace tovanel
