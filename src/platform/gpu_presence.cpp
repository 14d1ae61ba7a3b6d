#include "platform/gpu_presence.hpp"

#include <array>
#include <string_view>
#include <system_error>

namespace tovanel {
namespace {

// Read as Mesa reads its boolean variables.
bool software_forced(const Environment& env) {
  const auto value = env.get("LIBGL_ALWAYS_SOFTWARE");
  if (!value || value->empty()) return false;
  constexpr std::array<std::string_view, 4> kNo = {"0", "false", "n", "no"};
  for (const auto no : kNo) {
    if (*value == no) return false;
  }
  return true;
}

}  // namespace

bool has_gpu_renderer(const Environment& env, const std::filesystem::path& dri_folder) {
  if (software_forced(env)) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace tovanel
