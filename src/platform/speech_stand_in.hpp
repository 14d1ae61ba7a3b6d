#pragma once
// Whether this process runs on the program's empty speech synthesizer
// (shell/speech_stand_in_library.cpp) instead of flite's.
#include <filesystem>
#include <optional>

namespace tovanel {

// The folder of the stand-in when the dynamic linker loaded it as
// libflite.so.1; none when it loaded flite's own, or neither.
std::optional<std::filesystem::path> speech_stand_in_folder();

}  // namespace tovanel
