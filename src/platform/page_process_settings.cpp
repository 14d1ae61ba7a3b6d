/*
 * Works out the environment for page processes as a list, then sets it in a separate step, so the
 * choice itself changes nothing.
 */
#include "platform/page_process_settings.hpp"

#include <cstdlib>
#include <string>

namespace tovanel {

std::vector<EnvironmentSetting> page_process_settings(
    const Environment& env, const std::optional<std::filesystem::path>& speech_stand_in) {
  constexpr struct {
    const char* name;
    const char* value;
  } kSettings[] = {
      {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072"},
      {"JSC_useJIT", "false"},
  };
  std::vector<EnvironmentSetting> settings;
  for (const auto& setting : kSettings) {
    // A variable the user set, even to an empty value, is kept whole and not merged.
    if (!env.get(setting.name)) settings.push_back({setting.name, setting.value});
  }
  if (speech_stand_in) {
    std::string path = speech_stand_in->string();
    // An empty value is not appended, because the dynamic linker reads an empty list element as
    // the current folder.
    if (const auto own = env.get("LD_LIBRARY_PATH"); own && !own->empty()) path += ":" + *own;
    settings.push_back({"LD_LIBRARY_PATH", std::move(path)});
  }
  return settings;
}

void apply_page_process_settings(const std::vector<EnvironmentSetting>& settings) {
  // Overwriting is needed for LD_LIBRARY_PATH, whose new value already contains the old one.
  for (const auto& setting : settings) {
    ::setenv(setting.name.c_str(), setting.value.c_str(), 1);
  }
}

}  // namespace tovanel
