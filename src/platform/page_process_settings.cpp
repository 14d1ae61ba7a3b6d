#include "platform/page_process_settings.hpp"

#include <cstdlib>
#include <string>

namespace tovanel {

std::vector<EnvironmentSetting> page_process_settings(const Environment& env) {
  constexpr EnvironmentSetting kSettings[] = {
      {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072"},
      {"JSC_useJIT", "false"},
  };
  std::vector<EnvironmentSetting> settings;
  for (const auto& setting : kSettings) {
    if (!env.get(setting.name)) settings.push_back(setting);
  }
  return settings;
}

void apply_page_process_settings(const std::vector<EnvironmentSetting>& settings) {
  for (const auto& setting : settings) {
    ::setenv(std::string(setting.name).c_str(), std::string(setting.value).c_str(), 0);
  }
}

}  // namespace tovanel
