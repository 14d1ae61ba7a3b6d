#pragma once
// Where an HTTP request may go: https anywhere, plain http only to loopback,
// and this machine only where the rule allows it, by the address's text and
// again by the address a name resolved to.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/socket.h>

#include "common/result.hpp"

namespace tovanel {

// Scheme, host and port of an address; a change of any of them ends the bearer
// token's journey.
struct UrlOrigin {
  std::string scheme;
  std::string host;
  std::string port;
  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// Which hops may reach this machine: a loopback, unspecified or link-local
// address, written as one in any spelling or a name that resolves to one.
// https goes anywhere else; plain http only to loopback, and only where the
// rule lets the hop reach this machine. An address that came from outside (a
// search result, a stored object's address, a redirect elsewhere) must never
// reach a service on this machine.
enum class LocalAccess {
  // No plain http, and this machine only at the configured origins the
  // options name: the update channel, and clients that fetch addresses from
  // replies.
  Never,
  // The address asked for and redirects within its origin: the backend
  // address the user set.
  RequestedOrigin,
  // Every hop: only tests, whose fake servers run there.
  EveryHop,
};

// The origin of an absolute address a request may start at, or why it may
// not, by its scheme: https, or plain http to loopback where the rule allows.
// Whether the hop may reach this machine the client decides as it goes. The
// text never quotes the address, which may carry secrets in its query.
Result<UrlOrigin, std::string> allowed_request_origin(
    std::string_view url, LocalAccess local_access = LocalAccess::RequestedOrigin);

// The origin of an absolute address, whatever its scheme; none for a text the
// URL parser refuses.
std::optional<UrlOrigin> url_origin(std::string_view url);

// A redirect's target. Under RequestedOrigin plain http stays within the
// origin asked for: a reply cannot send the request to another local service.
Result<UrlOrigin, std::string> redirect_origin(std::string_view url, LocalAccess rule,
                                               const UrlOrigin& requested);

// Whether a hop to `origin` may go on, and whether it may reach this machine:
// this machine named by the address's text is refused where the rule keeps the
// hop off it. `configured` are the origins Never lets reach it.
Result<bool, std::string> reach_of_hop(LocalAccess rule, std::span<const UrlOrigin> configured,
                                       const UrlOrigin& origin, const UrlOrigin& requested);

// Whether a socket address is one of this machine or its link.
bool is_this_machine_address(const sockaddr& address);

// Whether the process's proxy variables send a request of `scheme` through a
// proxy, which then resolves the name: the address connected to is the proxy's.
bool proxy_named_for(std::string_view scheme);

// Why a hop to `origin` was refused when it would reach this machine.
std::string refused_this_machine(const UrlOrigin& origin);

}  // namespace tovanel
