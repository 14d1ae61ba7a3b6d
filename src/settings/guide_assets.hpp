#pragma once
// The how-to-use guide's pictures in the user's language.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/result.hpp"

namespace tovanel {

// "assets/images/quickstart_<lang>.<fmt>", looked for in the resource folder and
// then in the development folder fixed at build time. `lang` is one of en, ko,
// ja, zh (else en); `fmt` is png or webp (else webp).
Result<std::string, CommandError> guide_asset_path(
    std::string_view lang, std::string_view fmt,
    const std::optional<std::filesystem::path>& resource_folder,
    const std::optional<std::filesystem::path>& development_folder);

}  // namespace tovanel
