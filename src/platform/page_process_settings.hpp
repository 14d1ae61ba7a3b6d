#pragma once
// What the web page's processes inherit from the main process's environment so
// that a page left open all day holds less memory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/environment.hpp"

namespace tovanel {

struct EnvironmentSetting {
  std::string name;
  std::string value;
};

// The settings the user has not made themselves:
// - glibc's malloc keeps its starting threshold of 128 KiB for serving a block
//   from its own mapping. Left to rise, as it does each time such a block is
//   freed, it served a page's loading bursts from the heap, and the heap kept
//   what they freed: some 9 MB in a shown page's process.
// - JavaScriptCore runs the page in its interpreter, without JIT compilers: a
//   dashboard that mostly waits has little code hot enough to gain from them,
//   and their code and working memory cost some 12 MB in its process.
// - With `speech_stand_in` (platform/speech_stand_in), the dynamic linker finds
//   the program's empty speech synthesizer there before flite's, ahead of the
//   folders the user's LD_LIBRARY_PATH names.
std::vector<EnvironmentSetting> page_process_settings(
    const Environment& env, const std::optional<std::filesystem::path>& speech_stand_in);

// Sets `settings` in this process's environment, which WebKit's processes
// start with. What the program starts for the user (an opener, its own
// restart) is given the environment the program started with instead. Call it
// first thing in main, before any thread starts.
void apply_page_process_settings(const std::vector<EnvironmentSetting>& settings);

}  // namespace tovanel
