#include "app/application_context.hpp"

#include <pthread.h>

#include <charconv>
#include <cstring>
#include <optional>

namespace tovanel {

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '.')
        return std::unexpected("malformed version " + std::string(text));
      ++cursor;
    }
    if (cursor == end || (*cursor == '0' && cursor + 1 != end && cursor[1] != '.')) {
      return std::unexpected("malformed version " + std::string(text));
    }
    const auto [next, error] = std::from_chars(cursor, end, *parts[i]);
    if (error != std::errc()) return std::unexpected("malformed version " + std::string(text));
    cursor = next;
  }
  if (cursor != end) return std::unexpected("malformed version " + std::string(text));
  return version;
}

std::expected<ApplicationContext, std::string> generate_context(
    std::span<const EmbeddedFile> ui_files) {
  ApplicationContext context;
  context.product_name = "Tovanel Desktop";
  context.identifier = "com.tovanel.desktop";
  context.version_text = "1.0.3";
  auto version = parse_semantic_version(context.version_text);
  if (!version) return std::unexpected(version.error());
  context.version = *version;
  context.package_name = "tovanel-desk";
  context.package_description = "Myrtel desktop wallpaper sync app";
  context.package_authors = "Myrtel";

  WindowConfig& main = context.main_window;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tovanel";
  main.width = 1120;
  main.height = 760;
  main.min_width = 920;
  main.min_height = 680;
  main.visible = true;
  main.decorations = true;
  main.resizable = true;

  context.ui_files = ui_files;
  bool has_index = false;
  for (const auto& file : ui_files) has_index = has_index || file.path == "/index.html";
  if (!has_index) return std::unexpected("the interface files lack /index.html");
  return context;
}

namespace {

struct LargeStackJob {
  const std::function<std::expected<ApplicationContext, std::string>()>* build;
  std::optional<std::expected<ApplicationContext, std::string>> result;
};

void* run_large_stack_job(void* raw) {
  auto* job = static_cast<LargeStackJob*>(raw);
  try {
    job->result = (*job->build)();
  } catch (const std::exception& error) {
    job->result = std::unexpected(std::string("configuration builder failed: ") + error.what());
  }
  return nullptr;
}

}  // namespace

std::string context_failure_line(const ContextFailure& failure) {
  if (failure.kind == ContextFailure::Kind::ThreadNotCreated) {
    return "unable to create thread with 8MiB stack";
  }
  return "generated application context failed during creation: " + failure.text;
}

std::expected<ApplicationContext, ContextFailure> build_on_large_stack(
    const std::function<std::expected<ApplicationContext, std::string>()>& build,
    std::size_t stack_size) {
  const auto not_created = [](int error) {
    return std::unexpected(
        ContextFailure{ContextFailure::Kind::ThreadNotCreated, std::strerror(error)});
  };
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) return not_created(failed);
  LargeStackJob job{&build, std::nullopt};
  pthread_t thread;
  int failed = pthread_attr_setstacksize(&attributes, stack_size);
  if (failed == 0) failed = pthread_create(&thread, &attributes, &run_large_stack_job, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) return not_created(failed);
  pthread_join(thread, nullptr);
  if (!job.result) {
    return std::unexpected(ContextFailure{ContextFailure::Kind::BuildFailed,
                                          "configuration builder ended without a result"});
  }
  if (!*job.result) {
    return std::unexpected(
        ContextFailure{ContextFailure::Kind::BuildFailed, std::move(job.result->error())});
  }
  return std::move(**job.result);
}

}  // namespace tovanel
