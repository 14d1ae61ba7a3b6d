#pragma once
// Returning the installation to a clean state for development and support:
// the stored sign-in and the whole data folder go, the database passphrase
// entry stays, and the signed-out state is put back.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "core/app_context.hpp"
#include "settings/settings_commands.hpp"

namespace tovanel {

// Deletes a folder tree; the error text is the file-system error.
using TreeRemover = std::function<Result<void, std::string>(const std::filesystem::path& folder)>;

// Served only to the main window: a page in any other window is refused with
// "DEV_RESET_FAILED" before anything changes.
BootstrapResult reset_development_data(AppContext& app, std::string window_label);

// The same with the deletion of the data root given.
BootstrapResult reset_development_data_with(AppContext& app, std::string_view window_label,
                                            const TreeRemover& remove_folder);

}  // namespace tovanel
