#pragma once
// Putting a verified package in place of the running program's folder. The
// package unpacks beside that folder, one atomic exchange swaps the two, and
// the old tree is removed; before the exchange any failure leaves the running
// version as it was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovanel {

// The file every unpacked package holds in its top folder. A folder without
// it (a build folder, a system path) is never replaced.
inline constexpr std::string_view kInstallMarker = ".tovanel-install";

// Whether `folder` is an installed package's folder.
std::expected<void, std::string> check_install_folder(const std::filesystem::path& folder);

// Unpacks a tar archive (of any compression) into the existing folder `into`.
// Only folders and regular files: absolute names, "..", links and special
// files are refused.
std::expected<void, std::string> unpack_package(const std::filesystem::path& archive,
                                                const std::filesystem::path& into);

// Replaces `install_folder` with the package's tree, which must hold the marker
// and a regular file `executable_name`. The new tree is gone after a failure.
std::expected<void, std::string> install_package(const std::filesystem::path& archive,
                                                 const std::filesystem::path& install_folder,
                                                 std::string_view executable_name);

}  // namespace tovanel
