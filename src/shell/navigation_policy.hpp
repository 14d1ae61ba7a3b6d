#pragma once
// Where a page may navigate: within the program's own files only. A link
// meant for a new window goes to the desktop's browser instead, when it is an
// address the program opens at all.
#include <webkit2/webkit2.h>

namespace tovanel {

// WebKit's "decide-policy" handler; `data` is the GtkShell::Impl.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);

}  // namespace tovanel
