/*
 * Assembles the program's compiled-in identity, main window and updater settings into one value,
 * and can run such a builder on a thread with a chosen stack size. The first check that fails ends
 * the build with its text. build_on_large_stack keeps that text under BuildFailed and reports
 * thread set-up errors as ThreadNotCreated, and context_failure_line turns either into the line to
 * print.
 */
#include "app/application_context.hpp"

#include <pthread.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/failure_of.hpp"
#include "common/http_client.hpp"
#include "common/result.hpp"
#include "update/minisign.hpp"

namespace tovanel {

namespace {

constexpr std::string_view kUpdateEndpoint = "https://myrtel.app/update/latest.json";
// The update-signing key; whoever signs the packages holds its secret half.
constexpr std::string_view kUpdatePubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOEEyQzZDMDU4QzZBNUUyMwpSV1FqWG1xTUJXd3"
    "NpbWJyUGxNUkNaWUtVbC9TQzduUmxKYU9oc2owOXd1UW1iNXZxNVRvSVNMbwo=";
constexpr std::size_t kPubkeyLength = 152;

// An override replaces its default whole and passes through the same checks. Only an absent
// override falls back: an empty key string is kept and then fails the length check.
Result<UpdaterSettings, std::string> updater_settings(const UpdaterOverrides& overrides) {
  UpdaterSettings settings;
  settings.endpoints.push_back(overrides.endpoint.value_or(std::string(kUpdateEndpoint)));
  settings.pubkey = overrides.pubkey.value_or(std::string(kUpdatePubkey));
  for (const auto& endpoint : settings.endpoints) {
    if (auto origin = allowed_request_origin(endpoint, LocalAccess::Never); !origin) {
      return std::unexpected("the update endpoint is refused: " + origin.error());
    }
  }
  // The length must match exactly, so a key read with its trailing newline, 153 characters, is
  // refused here before it is parsed.
  if (settings.pubkey.size() != kPubkeyLength) {
    return std::unexpected("the update public key is not " + std::to_string(kPubkeyLength) +
                           " characters of base64");
  }
  if (auto key = parse_minisign_public_key(settings.pubkey); !key) {
    return std::unexpected("the update public key is refused: " + key.error());
  }
  return settings;
}

}  // namespace

Result<ApplicationContext, std::string> generate_context(std::span<const EmbeddedFile> ui_files,
                                                         const UpdaterOverrides& overrides) {
  ApplicationContext context;
  context.product_name = "Tovanel Desktop";
  context.identifier = "com.tovanel.desktop";
  context.version_text = "1.0.3";
  // Parsed from the text just set, so the two forms of the version cannot differ.
  auto version = TRY(parse_semantic_version(context.version_text));
  context.version = version;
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

  auto updater = TRY(updater_settings(overrides));
  context.updater = std::move(updater);
  context.updater_ca_file = overrides.ca_file;

  // This is a view, not a copy: the file table must outlive the context.
  context.ui_files = ui_files;
  bool has_index = false;
  // The table's path has a leading slash, unlike the window's url above. An empty table is refused
  // too.
  for (const auto& file : ui_files) has_index = has_index || file.path == "/index.html";
  if (!has_index) return std::unexpected("the interface files lack /index.html");
  return context;
}

namespace {

// Lives on the starting thread's stack and is shared with the worker, which fills `result`; the
// join orders that write before the read.
struct LargeStackJob {
  const std::function<Result<ApplicationContext, std::string>()>* build;
  std::optional<Result<ApplicationContext, std::string>> result;
};

void* run_large_stack_job(void* raw) {
  auto* job = static_cast<LargeStackJob*>(raw);
  // An exception leaving a thread's start function would end the process, so it becomes an error
  // text here.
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

Result<ApplicationContext, ContextFailure> build_on_large_stack(
    const std::function<Result<ApplicationContext, std::string>()>& build, std::size_t stack_size) {
  // The pthread calls return their error number instead of setting errno, so it is passed in.
  const auto not_created = [](int error) {
    return std::unexpected(
        ContextFailure{ContextFailure::Kind::ThreadNotCreated, std::strerror(error)});
  };
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) return not_created(failed);
  LargeStackJob job{&build, std::nullopt};
  pthread_t thread;
  // A refused size, such as one below the system's minimum, skips the thread's creation but still
  // reaches the destroy call below.
  int failed = pthread_attr_setstacksize(&attributes, stack_size);
  if (failed == 0) failed = pthread_create(&thread, &attributes, &run_large_stack_job, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) return not_created(failed);
  // The worker writes into `job`, so this function must not return before it ends.
  pthread_join(thread, nullptr);
  if (!job.result) {
    return std::unexpected(ContextFailure{ContextFailure::Kind::BuildFailed,
                                          "configuration builder ended without a result"});
  }
  if (!*job.result) {
    return std::unexpected(
        ContextFailure{ContextFailure::Kind::BuildFailed, std::move(job.result->error())});
  }
  // The first star opens the optional, the second the Result.
  return std::move(**job.result);
}

std::optional<std::chrono::milliseconds> parse_view_release_delay(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "500" gives 500 ms, "500ms" stops at the m and gives none, and
  // "4294967296" overflows 32 bits and gives none. "0" is a valid delay.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::milliseconds(value);
}

}  // namespace tovanel
