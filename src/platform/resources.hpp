#pragma once
#include <filesystem>
#include <optional>

namespace tovanel {

// Where the program's resource files (the `assets` folder) are installed, and
// whether a package manager installed them.
struct ResourceLayout {
  std::filesystem::path folder;
  // Installed under a prefix, as the Debian package does: the program in
  // <prefix>/bin, its files in <prefix>/share/tovanel-desktop. Such a copy is
  // updated by the package manager, never by itself.
  bool system_package = false;
};

// The layout for the program at `executable`: its own folder when `assets` lies
// beside it (a build folder, an unpacked install), else <prefix>/share/tovanel-desktop
// when it lies in <prefix>/bin and that folder exists, else its own folder.
ResourceLayout resource_layout(const std::filesystem::path& executable);

// The resource folder of the running program.
std::optional<std::filesystem::path> resource_folder();

}  // namespace tovanel
