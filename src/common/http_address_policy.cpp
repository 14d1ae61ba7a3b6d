/*
 * Judges a hop by its scheme, its host and the origin first asked for. hop_origin parses the
 * address and applies the scheme rule, and redirect_origin adds the same-origin rule for plain
 * http. reach_of_hop then decides whether the hop may touch this machine and refuses a host that
 * names it in its text. A name that merely resolves here passes that step with a false result, and
 * is_this_machine_address has to catch it when the socket is opened.
 */
#include "common/http_address_policy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/unicode_case.hpp"
#include "common/url.hpp"

namespace tovanel {

namespace {

bool is_loopback_host(std::string host) {
  host = ascii_lower(std::move(host));
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inner = host.substr(1, host.size() - 2);
    in6_addr v6{};
    return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 &&
           std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

// Loopback (127/8), "this network" (0/8, with 0.0.0.0) and link-local
// (169.254/16): connecting to any of them stays on this machine or its link.
bool is_this_machine_v4(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 127 || first == 0 || (address >> 16) == 0xa9fe;
}

// ::1, ::, fe80::/10, and an IPv4 address of this machine carried in IPv6.
bool is_this_machine_v6(const in6_addr& address) {
  if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address) ||
      IN6_IS_ADDR_LINKLOCAL(&address)) {
    return true;
  }
  if (IN6_IS_ADDR_V4MAPPED(&address) || IN6_IS_ADDR_V4COMPAT(&address)) {
    std::uint32_t v4 = 0;
    std::memcpy(&v4, &address.s6_addr[12], sizeof v4);
    return is_this_machine_v4(ntohl(v4));
  }
  return false;
}

// A host as the URL parser writes it (every IPv4 spelling already dotted
// decimal, IPv6 in brackets) that names this machine by its text.
bool names_this_machine(std::string host) {
  host = ascii_lower(std::move(host));
  if (host == "localhost" || host == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return is_this_machine_v4(ntohl(v4.s_addr));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    std::string inner = host.substr(1, host.size() - 2);
    // inet_pton takes no zone, so "fe80::1%eth0" is cut to "fe80::1"; without a "%" find gives
    // npos and the whole text stays.
    inner = inner.substr(0, inner.find('%'));  // a zone
    in6_addr v6{};
    return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && is_this_machine_v6(v6);
  }
  return false;
}

UrlOrigin origin_of(const ParsedUrl& parsed) {
  // Lower-casing makes the comparison of origins ignore the case of scheme and host; a part the
  // address lacks becomes an empty text.
  return UrlOrigin{ascii_lower(parsed.part(ParsedUrl::Part::Scheme).value_or("")),
                   ascii_lower(parsed.part(ParsedUrl::Part::Host).value_or("")),
                   parsed.part(ParsedUrl::Part::Port).value_or("")};
}

// The origin a hop may go to by its scheme: any https one, and plain http to
// loopback where `loopback_http` allows it.
Result<UrlOrigin, std::string> hop_origin(std::string_view url, bool loopback_http) {
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return std::unexpected("the address cannot be used: " + parsed.error());
  UrlOrigin origin = origin_of(*parsed);
  // The host of an https address is not looked at here; whether it may be this machine is left to
  // reach_of_hop.
  if (origin.scheme == "https") return origin;
  if (!loopback_http) {
    return std::unexpected("refused to connect to " + origin.host + " over " + origin.scheme +
                           ": only https is allowed");
  }
  if (origin.scheme == "http" && is_loopback_host(origin.host)) return origin;
  return std::unexpected("refused to connect to " + origin.host + " over " + origin.scheme +
                         ": only https, or http to this machine, is allowed");
}

// Whether a hop to `origin` may reach this machine.
bool may_reach_this_machine(LocalAccess rule, std::span<const UrlOrigin> configured,
                            const UrlOrigin& origin, const UrlOrigin& requested) {
  switch (rule) {
    case LocalAccess::EveryHop:
      return true;
    case LocalAccess::RequestedOrigin:
      return origin == requested;
    case LocalAccess::Never:
      // The whole origin has to match, so a configured http or https service does not open other
      // ports of the same host.
      return std::ranges::find(configured, origin) != configured.end();
  }
  // Reached by a value outside the enum, which gets the strict answer.
  return false;
}

}  // namespace

bool is_this_machine_address(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    // The reference must refer to storage as large as its family needs: sockaddr_in6 is bigger
    // than the sockaddr it is passed as.
    std::memcpy(&v4, &address, sizeof v4);
    return is_this_machine_v4(ntohl(v4.sin_addr.s_addr));
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    return is_this_machine_v6(v6.sin6_addr);
  }
  return false;
}

bool proxy_named_for(std::string_view scheme) {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as not set.
    return value && *value;
  };
  // Only the lower-case http_proxy counts: HTTP_PROXY may come from a request.
  if (scheme == "https" ? set("https_proxy") || set("HTTPS_PROXY") : set("http_proxy")) {
    return true;
  }
  return set("all_proxy") || set("ALL_PROXY");
}

Result<UrlOrigin, std::string> redirect_origin(std::string_view url, LocalAccess rule,
                                               const UrlOrigin& requested) {
  auto origin = hop_origin(url, rule != LocalAccess::Never);
  if (!origin || origin->scheme == "https" || rule == LocalAccess::EveryHop ||
      *origin == requested) {
    return origin;
  }
  return std::unexpected("refused to connect to " + origin->host + " over " + origin->scheme +
                         ": only https, or http within the address asked for, is allowed");
}

std::string refused_this_machine(const UrlOrigin& origin) {
  return "refused to connect to " + origin.host + " over " + origin.scheme +
         ": an address from a reply may not reach this machine";
}

Result<UrlOrigin, std::string> allowed_request_origin(std::string_view url,
                                                      LocalAccess local_access) {
  return hop_origin(url, local_access != LocalAccess::Never);
}

std::optional<UrlOrigin> url_origin(std::string_view url) {
  auto parsed = ParsedUrl::parse(url);
  if (!parsed) return std::nullopt;
  return origin_of(*parsed);
}

Result<bool, std::string> reach_of_hop(LocalAccess rule, std::span<const UrlOrigin> configured,
                                       const UrlOrigin& origin, const UrlOrigin& requested) {
  const bool may_reach = may_reach_this_machine(rule, configured, origin, requested);
  // False without an error means the text does not name this machine, yet the resolved address
  // still has to be checked.
  if (!may_reach && names_this_machine(origin.host)) {
    return std::unexpected(refused_this_machine(origin));
  }
  return may_reach;
}

}  // namespace tovanel
