#pragma once
// The commands that return or change the state the main window renders: the
// first state request, the settings, terms and guide commands, and the path of
// the guide's pictures.
#include <expected>
#include <functional>
#include <string>

#include "common/command_error.hpp"
#include "common/result.hpp"
#include "core/app_context.hpp"
#include "model/bootstrap_payload.hpp"
#include "model/desktop_settings.hpp"

namespace tovanel {

using BootstrapResult = Result<BootstrapPayload, CommandError>;

// The in-memory state while it is signed in; otherwise the state of the
// stored sign-in, or the signed-out state when there is none.
BootstrapResult get_bootstrap(AppContext& app);

// get_bootstrap, calling `after_read` where a load has read the database and
// not yet published what it read (a test holds the load there).
BootstrapResult get_bootstrap_with(AppContext& app, const std::function<void()>& after_read);

// An account's state from the database: groups with their covers fetched
// where missing, settings, the first 60 photos; published, then a
// synchronisation started (the state says idle when none starts).
BootstrapResult load_account_bootstrap(AppContext& app, const AppDataDirs& dirs,
                                       const std::string& user_id,
                                       const std::function<void()>& after_read = {});

// The local guest's state, read from the database alone: settings (defaults
// when missing or not a settings record; "SETTINGS_LOAD_FAILED" when the
// database cannot be read), groups and the first 60 photos. Touches no AppState.
BootstrapResult load_guest_bootstrap(Database& database, const AppDataDirs& dirs);

// Puts a freshly loaded state in place of the in-memory one, then restarts the
// wallpaper schedule so that it reads the new state; replies with the state.
// Where the held settings changed since the load's read began (its
// settings_changes), the held settings stay: they are the newer ones.
BootstrapResult publish_loaded_bootstrap(AppContext& app, BootstrapPayload loaded);

// Replaces the in-memory settings with `settings` (wifiOnly always false) and
// stores them for the user. The in-memory change stays when a later step
// fails. Only a changed interval restarts the wallpaper schedule.
BootstrapResult save_settings(AppContext& app, DesktopSettings settings);

// Records the accepted terms version, exactly as given, and announces the new
// state with "bootstrap_updated" once it is stored.
BootstrapResult accept_terms(AppContext& app, std::string version);

// Records that the guide has been shown; announced as accept_terms is.
BootstrapResult mark_guide_shown(AppContext& app);

// The guide picture for the language and format, in the resource folder
// beside the program or else in the source tree it was built from.
Result<std::string, CommandError> guide_asset_path(AppContext& app, std::string lang,
                                                   std::string fmt);

}  // namespace tovanel
