#include "app/application_context.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <limits>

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

  EXPECT_FALSE(generate_context({}).has_value());
}

TEST(ApplicationContext, VersionParsing) {
  EXPECT_EQ(parse_semantic_version("10.20.30"), (SemanticVersion{10, 20, 30}));
  for (const char* bad : {"", "1", "1.0", "1.0.3.0", "1.0.x", "01.0.3", "1..3", "1.0.3 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}

TEST(ApplicationContext, BuildsOnAThreadWithALargeStack) {
  std::size_t stack = 0;
  const auto built = build_on_large_stack([&]() -> std::expected<ApplicationContext, std::string> {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return generate_context(embedded_ui_files());
  });
  EXPECT_TRUE(built.has_value());
  EXPECT_GE(stack, 8u * 1024 * 1024);

  const auto failed = build_on_large_stack(
      []() -> std::expected<ApplicationContext, std::string> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, "configuration builder failed: boom");
  EXPECT_EQ(context_failure_line(failed.error()),
            "generated application context failed during creation: "
            "configuration builder failed: boom");
}

TEST(ApplicationContext, AThreadThatCannotBeCreatedIsNamedAsSuch) {
  bool ran = false;
  // No system maps a stack this large.
  const auto failed = build_on_large_stack(
      [&]() -> std::expected<ApplicationContext, std::string> {
        ran = true;
        return generate_context(embedded_ui_files());
      },
      std::numeric_limits<std::size_t>::max() / 2 & ~std::size_t{0xFFFF});
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(ran);
  EXPECT_EQ(context_failure_line(failed.error()), "unable to create thread with 8MiB stack");
}

}  // namespace
}  // namespace tovanel
