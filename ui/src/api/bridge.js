// The page side of the command bridge. The shell injects its bridge object into
// every page it serves; outside the shell it is missing.
import { translateCurrent } from '../i18n/current.js'

const BRIDGE = '__TOVANEL_INTERNALS__'

function bridge() {
  return globalThis.window?.[BRIDGE]
}

export function isDesktopRuntime() {
  return typeof window !== 'undefined' && window[BRIDGE] != null
}

// The shell's plain invoke: no runtime test, so outside the shell it fails
// with the missing bridge's own error.
export function invoke(name, args = {}) {
  try {
    return bridge().invoke(name, args ?? {})
  } catch (error) {
    return Promise.reject(error)
  }
}

// What a guarded call rejects with outside the shell, in the page's language.
export function desktopOnlyError() {
  return new Error(translateCurrent('error.desktopOnly'))
}

export function invokeCommand(name, args = {}) {
  if (!isDesktopRuntime()) return Promise.reject(desktopOnlyError())
  return invoke(name, args)
}

// Calls `handler` with {event, id, payload} for every `event` the native side
// emits. Resolves with the function that stops listening.
export async function listen(event, handler) {
  const id = await invoke('plugin:event|listen', { event })
  bridge().registerListener(id, event, handler)
  return () => unlisten(event, id)
}

export async function unlisten(event, id) {
  bridge()?.removeListener(id)
  await invoke('plugin:event|unlisten', { event, eventId: id })
}

// A channel handed to a command as an argument: the native side sends it
// messages, and `onmessage` receives them in the order they were sent.
export class Channel {
  constructor(onmessage = () => {}) {
    this.onmessage = onmessage
    this.id = bridge().createChannel((message) => this.onmessage(message))
  }

  close() {
    bridge()?.closeChannel(this.id)
  }

  toJSON() {
    return `__CHANNEL__:${this.id}`
  }
}

export function parseCommandError(value) {
  let text
  if (typeof value === 'string') text = value
  else if (value instanceof Error) text = value.message
  else return { code: 'UNKNOWN' }
  if (!text.startsWith('{')) return { code: 'UNKNOWN', rawMessage: text }
  try {
    const parsed = JSON.parse(text)
    if (parsed !== null && typeof parsed.code === 'string') {
      const result = { code: parsed.code }
      if ('params' in parsed) result.params = parsed.params
      return result
    }
  } catch {
    // falls through: not JSON
  }
  return { code: 'UNKNOWN', rawMessage: text }
}

// A request to the service that got no reply at all: out of reach, or no
// answer in time. It says nothing about what the user typed.
export function isServiceFailure(value) {
  return ['SERVICE_UNREACHABLE', 'SERVICE_NO_ANSWER'].includes(parseCommandError(value).code)
}

// A parameter holding another command error's JSON text (a failed
// synchronisation carries the run's own error so) reads as that error's
// message; one whose code has no message stays as it came.
function paramText(translate, value) {
  if (typeof value !== 'string' || !value.startsWith('{')) return value
  const inner = parseCommandError(value)
  if (inner.code === 'UNKNOWN') return value
  const key = `errors.${inner.code}`
  return translate(key) === key ? value : translateError(translate, inner)
}

export function translateError(translate, parsed) {
  if (parsed.code === 'UNKNOWN' && parsed.rawMessage) return parsed.rawMessage
  let params
  if (parsed.params != null) {
    params = {}
    for (const [name, value] of Object.entries(parsed.params)) {
      if (name.endsWith('Key') && typeof value === 'string') {
        params[name.slice(0, -3)] = translate(value)
      } else {
        params[name] = paramText(translate, value)
      }
    }
  }
  const key = `errors.${parsed.code}`
  const text = translate(key, params)
  if (text === key) return parsed.rawMessage ?? translate('app.unknownError')
  return text
}

export function errorText(translate, value) {
  return translateError(translate, parseCommandError(value))
}
