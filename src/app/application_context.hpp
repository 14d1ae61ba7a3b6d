#pragma once
// Everything the shell needs to know about the program, compiled in and built
// once at start-up: identity, the configured main window, the local-file scope
// and the interface files.
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/embedded_files.hpp"
#include "core/shell.hpp"

namespace tovanel {

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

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
  std::span<const EmbeddedFile> ui_files;
};

// Builds the context from the program's constants and the embedded file table.
std::expected<ApplicationContext, std::string> generate_context(
    std::span<const EmbeddedFile> ui_files);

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
std::expected<ApplicationContext, ContextFailure> build_on_large_stack(
    const std::function<std::expected<ApplicationContext, std::string>()>& build,
    std::size_t stack_size = kContextStackSize);

}  // namespace tovanel
