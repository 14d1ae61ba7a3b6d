// Entry point. The webview shell, tray and single-instance hand-over join this
// as they land; until then the program builds its state and says what it lacks.
#include <cstdio>

#include "common/environment.hpp"
#include "main/app_state.hpp"
#include "main/data_dirs.hpp"

int main() {
  using namespace tovanel;
  ProcessEnvironment env;
  UnpackagedIdentity package;
  AppState state;
  auto dirs = app_data_dirs(env, package);
  if (!dirs) {
    std::fprintf(stderr, "Failed to setup app: %s\n", dirs.error().c_str());
    return 101;
  }
  std::fprintf(stderr, "Tovanel Desktop %s: data in %s\n", TOVANEL_VERSION, dirs->root.c_str());
  std::fprintf(stderr, "This build has no window, tray or webview yet; nothing to show.\n");
  return 0;
}
