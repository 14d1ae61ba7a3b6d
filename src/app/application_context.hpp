#pragma once
// Everything the shell needs to know about the program, compiled in and built
// once at start-up: identity, the configured main window, the local-file scope
// and the interface files.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/embedded_files.hpp"
#include "common/result.hpp"
#include "common/semantic_version.hpp"
#include "core/shell.hpp"

namespace tovanel {

// The updater's record. The page decides when to look for updates and shows its
// own dialog, so `active` and `dialog` are not read.
struct UpdaterSettings {
  bool active = true;
  bool dialog = false;
  std::vector<std::string> endpoints;  // https only
  std::string pubkey;                  // a minisign public-key file in base64 (152 characters)
};

// Settings tests may move: the endpoint, and under automation the key and the
// certificate authorities the updater trusts.
struct UpdaterOverrides {
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  std::optional<std::string> ca_file;
};

inline constexpr std::string_view kUpdateEndpointVariable = "TOVANEL_UPDATE_ENDPOINT";
inline constexpr std::string_view kUpdatePubkeyVariable = "TOVANEL_UPDATE_PUBKEY";
inline constexpr std::string_view kUpdateCaFileVariable = "TOVANEL_UPDATE_CA_FILE";
// How long the hidden main window keeps its page, in milliseconds, in place of
// ten minutes, so a test or the resting bench need not wait that long; honoured
// outside --automation too, where the release also lets the web context go.
inline constexpr std::string_view kViewReleaseVariable = "TOVANEL_VIEW_RELEASE_MS";

// The delay that variable names: plain decimal digits, none otherwise.
std::optional<std::chrono::milliseconds> parse_view_release_delay(std::string_view text);

struct ApplicationContext {
  std::string product_name;
  std::string identifier;
  std::string version_text;
  SemanticVersion version;
  std::string package_name;
  std::string package_description;
  std::string package_authors;
  WindowConfig main_window;  // the one window the shell creates by itself
  bool local_file_scheme_enabled = true;
  UpdaterSettings updater;
  std::optional<std::string> updater_ca_file;
  std::span<const EmbeddedFile> ui_files;
};

// Builds the context from the program's constants and the embedded file table.
// Refuses an update endpoint that is not https and a key that is not minisign's.
Result<ApplicationContext, std::string> generate_context(std::span<const EmbeddedFile> ui_files,
                                                         const UpdaterOverrides& overrides = {});

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextFailure {
  enum class Kind {
    ThreadNotCreated,  // the large-stack thread could not be started
    BuildFailed,       // the builder failed or threw
  };
  Kind kind;
  std::string text;
};

// The one line the program writes before it exits with 101.
std::string context_failure_line(const ContextFailure& failure);

// Runs `build` on a thread of its own with a stack of `stack_size` bytes and
// waits for it.
Result<ApplicationContext, ContextFailure> build_on_large_stack(
    const std::function<Result<ApplicationContext, std::string>()>& build,
    std::size_t stack_size = kContextStackSize);

}  // namespace tovanel
