/*
 * Runs a table of addresses through is_allowed_external_url, which accepts http, https, mailto and
 * tel, also with an upper-case HTTP, and refuses other schemes, plain paths, a web scheme with
 * nothing after it and a line break.
 */
#include "bridge/external_url.hpp"

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(ExternalUrl, OnlyWebMailAndPhoneAddresses) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.org", true},
      {"HTTP://example.org/a?b=c", true},
      {"mailto:help@example.org", true},
      {"tel:+82-2-555-0100", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-x", false},
      {"", false},
      {"https:", false},
      {"https://", false},
      {"data:text/html,x", false},
      {"/usr/bin/xterm", false},
      {"https://a.org/\nb", false},
      {"ftp://example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_external_url(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace tovanel
