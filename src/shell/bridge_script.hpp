#pragma once
// The script the shell puts into every top-level page before the page's own
// scripts run: the page's end of the command bridge.
#include <string_view>

namespace tovanel {

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__TOVANEL_INTERNALS__) return;
  const channel = window.webkit.messageHandlers.tovanel;
  const listeners = new Map();
  const internals = {
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd, args: args ?? {} });
      } catch (error) {
        return Promise.reject(error);
      }
      return channel.postMessage(message).then((text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      });
    },
    registerListener(id, event, handler) {
      listeners.set(id, { event, handler });
    },
    removeListener(id) {
      listeners.delete(id);
    },
    dispatchEvent(event, payload) {
      for (const [id, entry] of Array.from(listeners)) {
        if (entry.event !== event) continue;
        try {
          entry.handler({ event, id, payload });
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, '__TOVANEL_INTERNALS__', { value: Object.freeze(internals) });
})();
)JS";

}  // namespace tovanel
