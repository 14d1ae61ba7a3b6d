#pragma once
// The hand-over endpoint, and a second start's end of it: one message sent to
// the running instance.
#include <sys/un.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/environment.hpp"
#include "common/result.hpp"

namespace tovanel {

// The hand-over endpoint: a Unix socket that only this user can reach, in
// $XDG_RUNTIME_DIR/com.tovanel.desktop, else in a 0700 folder "run" of the
// application folder.
std::filesystem::path instance_socket_path(const Environment& env);

// The socket address of `socket_path`; fails when the path does not fit.
Result<sockaddr_un, std::string> instance_socket_address(const std::filesystem::path& socket_path);

// Sends one message and closes. Fails when nobody listens.
Result<void, std::string> send_instance_message(const std::filesystem::path& socket,
                                                std::string_view message,
                                                std::chrono::milliseconds write_limit);

}  // namespace tovanel
