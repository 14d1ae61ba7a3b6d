#include "platform/resources.hpp"

#include <system_error>

namespace tovanel {

std::optional<std::filesystem::path> resource_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return executable.parent_path();
}

}  // namespace tovanel
