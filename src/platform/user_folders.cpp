/*
 * Finds the folder for pictures and the one where file dialogs open. Both ask the xdg-user-dir
 * tool through asked_pictures_folder and differ in what they do with its answer:
 * user_pictures_folder takes it unchecked, while file_dialog_folder wants it to exist. Each call
 * runs the tool anew and blocks until it ends or its time is up.
 */
#include "platform/user_folders.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "common/process_run.hpp"

namespace tovanel {

namespace fs = std::filesystem;

namespace {

// `path` without "." or ".." parts and without a separator at its end.
fs::path plain(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  // Normalizing keeps a closing separator, which leaves the last part empty:
  // "/home/user/Pictures/" becomes "/home/user/Pictures". The root "/" stays as it is.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

// The tool's answer, its line end taken off; none when it cannot say.
std::optional<fs::path> asked_pictures_folder(const Environment& env, const std::string& home,
                                              std::chrono::milliseconds time_limit) {
  const std::string path_value = env.get("PATH").value_or("");
  const auto tool = find_program_on_path("xdg-user-dir", path_value);
  if (!tool) return std::nullopt;
  ProcessRequest request;
  request.program = *tool;
  request.arguments = {"PICTURES"};
  // The tool gets just the variables listed here, so nothing else set in the program's environment
  // reaches it.
  request.environment = {"PATH=" + path_value, "HOME=" + home};
  // The settings file it reads lies there when this is set.
  if (const auto config = env.get("XDG_CONFIG_HOME")) {
    request.environment.push_back("XDG_CONFIG_HOME=" + *config);
  }
  request.timeout = time_limit;
  request.capture_output = true;
  request.output_limit = 64 * 1024;
  const auto ended = run_process(request);
  if (!ended || ended->exit_code != 0) return std::nullopt;
  std::string answer = ended->output;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty() || !answer.starts_with('/')) return std::nullopt;
  const fs::path folder = plain(answer);
  // Both sides go through plain, so "/home/user/" and "/home/user" compare equal. The comparison
  // is of text; symbolic links are not followed.
  if (folder == plain(home)) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<fs::path> user_pictures_folder(const Environment& env,
                                             std::chrono::milliseconds time_limit) {
  const auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  if (auto asked = asked_pictures_folder(env, *home, time_limit)) return asked;
  // This folder may not exist; a caller that writes to it has to allow for that.
  return fs::path(*home) / "Pictures";
}

std::optional<fs::path> file_dialog_folder(const Environment& env,
                                           std::chrono::milliseconds time_limit) {
  const auto home = env.get("HOME");
  if (!home || home->empty()) return std::nullopt;
  if (auto asked = asked_pictures_folder(env, *home, time_limit)) {
    std::error_code error;
    // A configured folder that has since been deleted leads to the home folder.
    if (fs::is_directory(*asked, error)) return asked;
  }
  return plain(*home);
}

}  // namespace tovanel
