/*
 * Answers WebKit's policy questions from the kind of decision and the requested address, and sends
 * permitted new-window links to the opener. That call is queued on url_openers, so the handler has
 * settled the decision without waiting for its outcome; a failure is only logged.
 */
#include "shell/navigation_policy.hpp"

#include <string>

#include "bridge/external_url.hpp"
#include "shell/gtk_shell_impl.hpp"

namespace tovanel {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<GtkShell::Impl*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    if (uri.starts_with(kAppOrigin)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // Ignored whether or not the address is allowed, so WebKit opens no window for it.
  webkit_policy_decision_ignore(decision);
  if (is_allowed_external_url(uri)) impl->open_url(uri);
  return TRUE;
}

void GtkShell::Impl::open_url(std::string url) {
  // The task owns its copy of the address but only refers to the opener, which must outlive queued
  // tasks.
  url_openers.submit([&target = opener, url = std::move(url)] {
    // The address itself stays out of the line: it may carry a token.
    if (auto opened = target.open(url); !opened) {
      g_message("external address not opened: %s", opened.error().c_str());
    }
  });
}

}  // namespace tovanel
