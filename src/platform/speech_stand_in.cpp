#include "platform/speech_stand_in.hpp"

#include <dlfcn.h>

#include <system_error>

namespace tovanel {

std::optional<std::filesystem::path> speech_stand_in_folder() {
  // Never loads anything: only what is loaded already answers to the name.
  void* library = ::dlopen("libflite.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return std::nullopt;
  std::optional<std::filesystem::path> folder;
  // The symbol only the stand-in defines.
  if (void* marker = ::dlsym(library, "tovanel_speech_stand_in")) {
    Dl_info info{};
    if (::dladdr(marker, &info) != 0 && info.dli_fname && *info.dli_fname) {
      std::error_code error;
      const auto file = std::filesystem::absolute(info.dli_fname, error);
      if (!error) folder = file.lexically_normal().parent_path();
    }
  }
  ::dlclose(library);
  return folder;
}

}  // namespace tovanel
