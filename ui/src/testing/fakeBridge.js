// A stand-in for the shell's bridge object in page tests: commands answer from
// `handlers` (a value, or a function of the arguments that returns or throws),
// and events reach the page's listeners through `emit`.
import { vi } from 'vitest'

export function installFakeBridge(handlers = {}) {
  const table = { ...handlers }
  const listeners = new Map()
  let nextId = 1
  const invoke = vi.fn(async (name, args) => {
    if (Object.hasOwn(table, name)) {
      const answer = table[name]
      return typeof answer === 'function' ? answer(args) : answer
    }
    if (name === 'plugin:event|listen') return nextId++
    return null
  })
  window.__TOVANEL_INTERNALS__ = {
    invoke,
    registerListener(id, event, handler) {
      listeners.set(id, { event, handler })
    },
    removeListener(id) {
      listeners.delete(id)
    },
  }
  return {
    invoke,
    set(name, answer) {
      table[name] = answer
    },
    // The arguments of every call of `name`, in order.
    calls(name) {
      return invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args)
    },
    listening(event) {
      return [...listeners.values()].filter((entry) => entry.event === event).length
    },
    emit(event, payload = null) {
      for (const [id, entry] of [...listeners]) {
        if (entry.event === event) entry.handler({ event, id, payload })
      }
    },
    remove() {
      delete window.__TOVANEL_INTERNALS__
    },
  }
}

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
