#pragma once
// The script the shell puts into every top-level page before the page's own
// scripts run: the page's end of the command bridge.
#include <string>
#include <string_view>

namespace tovanel {

// Where a page posts its commands, on its own origin. A posted request, not a
// script message: those reach the program as JavaScript values, and with them
// a JavaScript engine of its own, some 6 MB, for text in and text out.
inline constexpr std::string_view kCommandPath = "/.command";

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  if (window.__TOVANEL_INTERNALS__) return;
  const listeners = new Map();
  // Ordered channels: the native side numbers each channel's messages, and they
  // reach the page's callback in that order however they arrive.
  const channels = new Map();
  let nextChannel = 1;
  const internals = {
    createChannel(callback) {
      const id = nextChannel++;
      channels.set(id, { callback, next: 0, waiting: new Map() });
      return id;
    },
    closeChannel(id) {
      channels.delete(id);
    },
    channelMessage(id, index, payload) {
      const channel = channels.get(id);
      if (!channel || index < channel.next) return;
      channel.waiting.set(index, payload);
      while (channel.waiting.has(channel.next)) {
        const message = channel.waiting.get(channel.next);
        channel.waiting.delete(channel.next);
        channel.next += 1;
        try {
          channel.callback(message);
        } catch (error) {
          console.error(error);
        }
      }
    },
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd, args: args ?? {} });
      } catch (error) {
        return Promise.reject(error);
      }
      return fetch('/.command', { method: 'POST', body: message, cache: 'no-store' })
        .then((response) => response.text().then((text) => {
          if (!response.ok) throw new Error(text);
          const reply = JSON.parse(text);
          if (reply.ok) return reply.value;
          throw reply.error;
        }));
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
static_assert(kBridgeScript.find(kCommandPath) != std::string_view::npos,
              "the page posts its commands to kCommandPath");

// The script that hands a page the state it starts from; `json` is a JSON
// object, which is itself a script expression, so it needs no further escaping.
inline std::string start_state_script(std::string_view json) {
  std::string script = "Object.defineProperty(window, '__TOVANEL_START__', { value: Object.freeze(";
  script += json;
  script += ") });";
  return script;
}

}  // namespace tovanel
