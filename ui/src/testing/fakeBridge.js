// A stand-in for the shell's bridge object in page tests: commands answer from
// a table of handlers (a value, a promise, or a thrown failure), events are
// pushed with emit, and every call is recorded.
import { vi } from 'vitest'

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
    invoke: vi.fn((name, args) => {
      if (name === 'plugin:event|listen') return Promise.resolve(nextId++)
      if (name === 'plugin:event|unlisten') return Promise.resolve(null)
      const handler = handlers[name]
      if (handler === undefined) return Promise.resolve(null)
      try {
        return Promise.resolve(typeof handler === 'function' ? handler(args) : handler)
      } catch (failure) {
        return Promise.reject(failure)
      }
    }),
    registerListener: (id, event, handler) => listeners.set(id, { event, handler }),
    removeListener: (id) => listeners.delete(id),
    createChannel: (onmessage) => {
      const id = nextId++
      channels.set(id, onmessage)
      return id
    },
    closeChannel: (id) => channels.delete(id),
    emit(event, payload) {
      for (const [id, entry] of listeners) if (entry.event === event) entry.handler({ event, id, payload })
    },
    listening: (event) => [...listeners.values()].some((entry) => entry.event === event),
    calls: (name) => bridge.invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args),
    names: () => bridge.invoke.mock.calls.map(([called]) => called),
  }
  window.__TOVANEL_INTERNALS__ = bridge
  return bridge
}

export function removeFakeBridge() {
  delete window.__TOVANEL_INTERNALS__
}
