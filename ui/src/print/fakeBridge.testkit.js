// A stand-in for the shell's bridge in the print page tests: commands answer
// through `handlers`, events reach the listeners the page registered.
import { vi } from 'vitest'

export { deferred } from '../testing/fakeBridge.js'

export function installFakeBridge(handlers = {}) {
  const listeners = new Map()
  let nextId = 1
  const bridge = {
    listeners,
    invoke: vi.fn((name, args) => {
      if (name === 'plugin:event|listen') {
        if (handlers.listen) return handlers.listen(args)
        nextId += 1
        return Promise.resolve(nextId)
      }
      if (name === 'plugin:event|unlisten') return Promise.resolve(null)
      const handler = handlers[name]
      if (!handler) return Promise.reject(new Error(`no handler for ${name}`))
      try {
        return Promise.resolve(handler(args))
      } catch (error) {
        return Promise.reject(error)
      }
    }),
    registerListener: vi.fn((id, event, handler) => listeners.set(id, { event, handler })),
    removeListener: vi.fn((id) => listeners.delete(id)),
    emit(event, payload) {
      for (const [id, entry] of [...listeners]) {
        if (entry.event === event) entry.handler({ event, id, payload })
      }
    },
    calls(name) {
      return bridge.invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args)
    },
  }
  window.__TOVANEL_INTERNALS__ = bridge
  return bridge
}
