#pragma once
// The user's own well-known folders, as the desktop names them.
#include <chrono>
#include <filesystem>
#include <optional>

#include "common/environment.hpp"

namespace tovanel {

// The pictures folder: what `xdg-user-dir PICTURES` answers (the desktop's
// user-dirs setting) when that is an absolute path other than the home folder
// itself, which is its answer when no pictures folder is set; else
// $HOME/Pictures. None without a home folder. The tool is looked up on the
// environment's PATH and given at most `time_limit`.
std::optional<std::filesystem::path> user_pictures_folder(
    const Environment& env, std::chrono::milliseconds time_limit = std::chrono::seconds(5));

// Where the file dialogs open: the pictures folder `xdg-user-dir PICTURES`
// names when that folder exists, else the home folder (the tool's own answer
// when none is set). None without a home folder.
std::optional<std::filesystem::path> file_dialog_folder(
    const Environment& env, std::chrono::milliseconds time_limit = std::chrono::seconds(5));

}  // namespace tovanel
