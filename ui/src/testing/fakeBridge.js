// A stand-in for the shell's bridge object in page tests: commands answer from
// `handlers` (a value, or a function of the arguments that returns, resolves or
// throws), events reach the page's listeners through `emit`, channels are kept
// by id, and every call is recorded.
import { vi } from 'vitest'

// A promise with its settling functions, for answers a test releases itself.
export function deferred() {
  let resolve
  let reject
  const promise = new Promise((yes, no) => {
    resolve = yes
    reject = no
  })
  return { promise, resolve, reject }
}

export function installFakeBridge(handlers = {}) {
  const listeners = new Map()
  const channels = new Map()
  let nextId = 1
  const bridge = {
    handlers,
    invoke: vi.fn(async (name, args) => {
      if (Object.hasOwn(handlers, name)) {
        const answer = handlers[name]
        return typeof answer === 'function' ? answer(args) : answer
      }
      if (name === 'plugin:event|listen') return nextId++
      return null
    }),
    registerListener: (id, event, handler) => listeners.set(id, { event, handler }),
    removeListener: (id) => listeners.delete(id),
    createChannel: (onmessage) => {
      const id = nextId++
      channels.set(id, onmessage)
      return id
    },
    closeChannel: (id) => channels.delete(id),
    set(name, answer) {
      handlers[name] = answer
    },
    // The arguments of every call of `name`, in order.
    calls: (name) =>
      bridge.invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args),
    names: () => bridge.invoke.mock.calls.map(([called]) => called),
    // How many listeners `event` has.
    listening: (event) => [...listeners.values()].filter((entry) => entry.event === event).length,
    emit(event, payload = null) {
      for (const [id, entry] of [...listeners]) {
        if (entry.event === event) entry.handler({ event, id, payload })
      }
    },
    remove: () => removeFakeBridge(),
  }
  window.__TOVANEL_INTERNALS__ = bridge
  return bridge
}

export function removeFakeBridge() {
  delete window.__TOVANEL_INTERNALS__
}
