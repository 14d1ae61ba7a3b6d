// Lookup, placeholder filling and the starting language. No component code here:
// the command client uses it outside the component tree.
import { MESSAGES, SUPPORTED_LANGUAGES } from './messages/index.js'

export function isSupportedLanguage(code) {
  return SUPPORTED_LANGUAGES.includes(code)
}

// Fills each {name} with its parameter, in the parameters' own order, as plain
// text replacement: a value holding a later placeholder is filled by that later
// parameter, and placeholders without a parameter stay as written.
export function formatMessage(text, params) {
  if (params == null) return text
  let result = text
  for (const [name, value] of Object.entries(params)) {
    // split and join: a replacement string would read "$&" and the like as patterns.
    result = result.split(`{${name}}`).join(String(value))
  }
  return result
}

// A language without a table reads the Korean one; a key no table holds is its
// own text.
export function translate(lang, key, params) {
  const table = Object.hasOwn(MESSAGES, lang) ? MESSAGES[lang] : MESSAGES.ko
  let text = key
  if (Object.hasOwn(table, key)) text = table[key]
  else if (Object.hasOwn(MESSAGES.ko, key)) text = MESSAGES.ko[key]
  return formatMessage(text, params)
}

// The page's "lang" query parameter when it names a supported language exactly,
// else the browser's language, else English.
export function detectLanguage(search = globalThis.location?.search ?? '', navigatorLanguage) {
  const requested = new URLSearchParams(search).get('lang')
  if (requested !== null && isSupportedLanguage(requested)) return requested
  const browser = String(navigatorLanguage ?? globalThis.navigator?.language ?? '').toLowerCase()
  if (browser.startsWith('ko')) return 'ko'
  if (browser.startsWith('ja')) return 'ja'
  if (browser.startsWith('zh')) return 'zh'
  return 'en'
}
