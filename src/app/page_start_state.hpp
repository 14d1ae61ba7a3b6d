#pragma once
// What the main page starts from when its view is made while the state is
// already in memory (the window shown again after its view was released): the
// payload, the version and the photo lists the dashboard asks for first, as one
// JSON object, so that the page's first paint is the dashboard as it was, its
// tiles included, without waiting for a round trip.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.hpp"

namespace tovanel {

// {"payload": <the state as get_bootstrap answers it>, "version": "...",
// "photos": {"recent": {"selectedGroupIds": [...], "page": <load_recent_photos'
// first page for those groups>}, "selected": <load_all_selected_photos>}} when
// someone is signed in; none otherwise (the page then asks, as a fresh start
// does, and the state is loaded from the database). A list is there as last
// answered to this user, for the groups now chosen, while no row of the photo
// tables changed since it was read; otherwise it is read again, as the page
// would ask for it, when that takes no longer than `list_wait` (the page then
// asks for it itself).
inline constexpr std::chrono::milliseconds kStartListWait{250};
std::optional<std::string> main_page_start_state(
    AppContext& app, std::string_view version,
    std::chrono::milliseconds list_wait = kStartListWait);

}  // namespace tovanel
