/*
 * Checks how the compiled-in settings become an application context, and what is reported when
 * that fails. generate_context runs directly for the settings and for updater overrides it must
 * accept or refuse, and also inside build_on_large_stack, whose errors context_failure_line turns
 * into one line. Version and delay parsing are tested with tables of accepted and refused text.
 */
#include "app/application_context.hpp"
#include "common/result.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "update/minisign.hpp"

namespace tovanel {
namespace {

TEST(ApplicationContext, CompiledInSettings) {
  const auto context = generate_context(embedded_ui_files());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->product_name, "Tovanel Desktop");
  EXPECT_EQ(context->identifier, "com.tovanel.desktop");
  EXPECT_EQ(context->version_text, "1.0.3");
  EXPECT_EQ(context->version, (SemanticVersion{1, 0, 3}));
  const WindowConfig& main = context->main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tovanel");
  EXPECT_EQ(main.width, 1120);
  EXPECT_EQ(main.height, 760);
  EXPECT_EQ(main.min_width, 920);
  EXPECT_EQ(main.min_height, 680);
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.fullscreen);

  // An empty set of UI files is an error, not a context without pages.
  EXPECT_FALSE(generate_context({}).has_value());
}

TEST(ApplicationContext, VersionParsing) {
  EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30}));
  for (const char* bad : {"", "1", "1.0", "1.0.3.0", "1.0.x", "01.0.3", "1..3", "1.0.3 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

TEST(ApplicationContext, BuildsOnAThreadWithALargeStack) {
  // Written on the builder's thread and read once build_on_large_stack returns, so the check
  // relies on that call waiting for its thread.
  std::size_t stack = 0;
  const auto built = build_on_large_stack([&]() -> Result<ApplicationContext, std::string> {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return generate_context(embedded_ui_files());
  });
  EXPECT_TRUE(built.has_value());
  EXPECT_GE(stack, 8u * 1024 * 1024);

  // An exception that leaves a thread's start function ends the process, so a throwing builder has
  // to come back as an error value that keeps the exception's text.
  const auto failed = build_on_large_stack(
      []() -> Result<ApplicationContext, std::string> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, "configuration builder failed: boom");
  EXPECT_EQ(context_failure_line(failed.error()),
            "generated application context failed during creation: "
            "configuration builder failed: boom");
}

TEST(ApplicationContext, UpdaterSettings) {
  const auto context = generate_context(embedded_ui_files());
  ASSERT_TRUE(context) << context.error();
  const UpdaterSettings& updater = context->updater;
  EXPECT_TRUE(updater.active);
  EXPECT_FALSE(updater.dialog);
  ASSERT_EQ(updater.endpoints.size(), 1u);
  EXPECT_TRUE(updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(updater.endpoints[0].ends_with("/update/latest.json"));
  EXPECT_EQ(updater.pubkey.size(), 152u);
  EXPECT_TRUE(parse_minisign_public_key(updater.pubkey));

  const auto endpoint = [](std::string url) {
    UpdaterOverrides overrides;
    overrides.endpoint = std::move(url);
    return overrides;
  };
  const auto key = [](std::string text) {
    UpdaterOverrides overrides;
    overrides.pubkey = std::move(text);
    return overrides;
  };
  const auto moved =
      generate_context(embedded_ui_files(), endpoint("https://127.0.0.1:8443/latest.json"));
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->updater.endpoints,
            std::vector<std::string>{"https://127.0.0.1:8443/latest.json"});

  // A key file of another tool, base64 of the right length.
  const std::string not_minisign(152 - 4, 'A');
  struct Case {
    UpdaterOverrides overrides;
    const char* message;
  };
  // Plain http is refused even for a loopback host, where https was accepted above. The keys fail
  // for different reasons: 151 characters are too few; 148 + 4 = 152 have the right length but
  // hold no minisign key; 151 + 1 = 152 do too, but * is not a base64 character.
  const std::vector<Case> refused{
      {endpoint("http://127.0.0.1:8080/update/latest.json"), "the update endpoint is refused"},
      {endpoint("ftp://myrtel.app/update/latest.json"), "the update endpoint is refused"},
      {endpoint("latest.json"), "the update endpoint is refused"},
      {key(updater.pubkey.substr(0, 151)), "the update public key is not 152 characters"},
      {key(not_minisign + "AA=="), "the update public key is refused"},
      {key(std::string(151, 'A') + "*"), "the update public key is refused"},
  };
  for (const auto& c : refused) {
    const auto failed = generate_context(embedded_ui_files(), c.overrides);
    ASSERT_FALSE(failed) << c.message;
    EXPECT_TRUE(failed.error().starts_with(c.message)) << failed.error();
  }
}

// The size asked for is half the largest size_t with its low 16 bits cleared, so it is a multiple
// of 64 KiB and fails for its magnitude, not its alignment. The builder must not then run on the
// caller's stack instead.
TEST(ApplicationContext, AThreadThatCannotBeCreatedIsNamedAsSuch) {
  bool ran = false;
  // No system maps a stack this large.
  const auto failed = build_on_large_stack(
      [&]() -> Result<ApplicationContext, std::string> {
        ran = true;
        return generate_context(embedded_ui_files());
      },
      std::numeric_limits<std::size_t>::max() / 2 & ~std::size_t{0xFFFF});
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(ran);
  // The line says 8MiB although this call asked for far more.
  EXPECT_EQ(context_failure_line(failed.error()), "unable to create thread with 8MiB stack");
}

TEST(ApplicationContext, ViewReleaseDelayIsPlainMilliseconds) {
  using std::chrono::milliseconds;
  // Digits only, with no sign, unit or space. Zero is a real delay, unlike empty text, which gives
  // none; a number too large gives none as well, and is not wrapped or cut to a limit.
  const std::vector<std::pair<std::string_view, std::optional<milliseconds>>> cases = {
      {"1500", milliseconds(1500)}, {"0", milliseconds(0)},       {"", std::nullopt},
      {"-5", std::nullopt},         {"10s", std::nullopt},        {"+3", std::nullopt},
      {" 7", std::nullopt},         {"99999999999", std::nullopt}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_view_release_delay(text), expected) << text;
}

}  // namespace
}  // namespace tovanel
