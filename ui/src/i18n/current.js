// The page's language for code outside components (the command client's own
// errors). The language provider keeps it in step; before its first render it
// is Korean.
import { translate } from './language.js'

export let currentLanguage = 'ko'

export function setCurrentLanguage(language) {
  currentLanguage = language
}

export function translateCurrent(key, params) {
  return translate(currentLanguage, key, params)
}
