#pragma once
// Which of the shell's own operations ("plugin:family|operation") each window
// may call. The program's own commands are open to every window.
#include <expected>
#include <string>
#include <string_view>

namespace tovanel {

// Passes every command without the "plugin:" prefix. A shell operation passes
// only when the calling window's label is granted it; labels match exactly.
// The refusal is "Command <name> not allowed by ACL".
std::expected<void, std::string> check_window_permission(std::string_view window_label,
                                                         std::string_view command);

}  // namespace tovanel
