#pragma once
#include <filesystem>
#include <optional>

namespace tovanel {

// The folder the program's resource files are installed in: beside the executable.
std::optional<std::filesystem::path> resource_folder();

}  // namespace tovanel
