#pragma once
// Putting a verified package in place of the running program's folder. The
// package unpacks beside that folder, one atomic exchange swaps the two, and
// the old tree is removed; before the exchange any failure leaves the running
// version as it was.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "core/failure_log.hpp"

namespace tovanel {

// The file every unpacked package holds in its top folder. A folder without
// it (a build folder, a system path) is never replaced.
inline constexpr std::string_view kInstallMarker = ".tovanel-install";

// Whether `folder` is an installed package's folder.
Result<void, std::string> check_install_folder(const std::filesystem::path& folder);

// What one package may unpack to: its files' sizes together, and its entries.
struct UnpackLimits {
  std::uint64_t max_bytes = 0;
  std::size_t max_entries = 0;
};
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxUnpackedRatio = 64;
inline constexpr std::size_t kMaxPackageEntries = 10'000;

// At most 1 GiB and 64 times the package's own size; at most 10,000 entries.
UnpackLimits unpack_limits(std::uint64_t package_bytes);

// Told the name of each entry once it is on disk; tests stop an install there.
using UnpackedEntry = std::function<void(std::string_view name)>;

// Unpacks a tar archive (of any compression) into the existing folder `into`.
// Only folders and regular files: absolute names, "..", links and special
// files are refused, and so is an archive past `limits` (a file's size counts
// as it is declared or written, whichever is larger). After a failure, the
// caller removes what was written.
Result<void, std::string> unpack_package(const std::filesystem::path& archive,
                                         const std::filesystem::path& into,
                                         const UnpackLimits& limits,
                                         const UnpackedEntry& unpacked = {});

// The file inside every folder an install unpacks into. A kill during an
// install leaves such a folder beside the install folder; the file tells it
// from anything else of a similar name.
inline constexpr std::string_view kUnpackingMarker = ".tovanel-unpacking";

// Replaces `install_folder` with the package's tree, which must hold the marker
// and a regular file `executable_name`, within the limits for the archive's
// size. The package unpacks into a folder
// "." + the install folder's name + ".new-XXXXXX" beside it, which is gone
// afterwards, also after a failure: one that cannot be removed goes to `log`.
Result<void, std::string> install_package(const std::filesystem::path& archive,
                                          const std::filesystem::path& install_folder,
                                          std::string_view executable_name, const FailureLog& log,
                                          const UnpackedEntry& unpacked = {});

// Removes the unpacking folders that interrupted installs left beside
// `install_folder`: folders of that name pattern, owned by this user, holding
// the unpacking marker (or nothing). Nothing is done for a folder that is no
// installed package's. The answer lists what could not be removed.
std::vector<std::string> remove_unpacking_leftovers(const std::filesystem::path& install_folder);

}  // namespace tovanel
